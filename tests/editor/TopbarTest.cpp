/*
 * Checks the bar above the editor's timeline: its elapsed and remaining texts, the placing of its
 * back button, labels and timeline, and the play head it passes on to the timeline. The two text
 * functions are static and are tested without a view; the other tests use a 320 by 44 bar attached
 * to the fixture's window. A duration or play time set on the bar changes the label texts and the
 * timeline together. Label sizes are measured through sizeThatFits(), so the expected frames hold
 * for whatever font metrics are in use.
 */
#include "ProgressBarsFixture.h"
#include "editor/HXE_VideoEditorViewTopbar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

using bars::expectRect;

class TopbarTest : public bars::BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        bar = HXE_VideoEditorViewTopbar::initWithFrame({0, 0, 320, 44});
        // The window shares in holding the bar; the member keeps it reachable for the tests.
        window->addSubview(bar);
    }
    std::string left() const { return bar->leftLabel()->text(); }
    std::string right() const { return bar->rightLabel()->text(); }
    std::shared_ptr<HXE_VideoEditorViewTopbar> bar;
};

TEST(TopbarTexts, FormatsTheIntervalAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The remaining text is the elapsed format with a minus sign in front, even at zero. The hour
    // field appears from 3600 seconds on: 3725 = 3600 + 2 * 60 + 5 gives 01:02:05. A full day
    // drops out of the text, so 86400 + 61 shows just the 61 seconds, yet it keeps the hour field.
    struct Case {
        double seconds;
        const char* elapsed;
        const char* remaining;
    } cases[] = {
        {0, "00:00", "-00:00"},
        {75.9, "01:15", "-01:15"},  // fractions are dropped, not rounded
        {74.5, "01:14", "-01:14"},
        {3599.99, "59:59", "-59:59"},
        {3600, "01:00:00", "-01:00:00"},
        {3725, "01:02:05", "-01:02:05"},
        {86400 + 61, "00:01:01", "-00:01:01"},  // the hour field runs 00..23
        // No text is designed for these: they show as nothing elapsed.
        {-2, "00:00", "-00:00"},
        {nan, "00:00", "-00:00"},
        {std::numeric_limits<double>::infinity(), "00:00", "-00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HXE_VideoEditorViewTopbar::elapsedText(c.seconds), c.elapsed) << c.seconds;
        EXPECT_EQ(HXE_VideoEditorViewTopbar::remainingText(c.seconds), c.remaining) << c.seconds;
    }
}

TEST(TopbarTexts, AreTheSameInAHalfHourTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv() calls below may invalidate the pointer getenv()
    // returned.
    std::string saved = old ? old : "";
    std::vector<std::string> utc, india;
    for (auto* out : {&utc, &india}) {
        // India is 5:30 ahead of UTC, so a formatter that used local time would be wrong in the
        // minutes as well as the hours.
        setenv("TZ", out == &utc ? "UTC" : "Asia/Kolkata", 1);
        tzset();
        for (double s : {0.0, 75.9, 1799.0, 3600.0, 5400.0})
            out->push_back(HXE_VideoEditorViewTopbar::elapsedText(s));
    }
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_EQ(utc, india);
    // 5400 seconds is an hour and a half. Comparing the lists alone would also pass if both zones
    // were wrong in the same way.
    EXPECT_EQ(india[4], "01:30:00");
}

TEST_F(TopbarTest, BuildsBackButtonLabelsAndTimelineInOrder) {
    EXPECT_EQ(bar->backgroundColor().argb(), 0xB2000000u);
    const auto& subs = bar->subviews();
    ASSERT_EQ(subs.size(), 4u);
    EXPECT_EQ(subs[0], bar->backButton());
    EXPECT_EQ(subs[1], bar->leftLabel());
    EXPECT_EQ(subs[2], bar->rightLabel());
    EXPECT_EQ(subs[3], bar->editProgressView());

    expectRect(bar->backButton()->frame(), {0, 7, 56, 30});
    EXPECT_EQ(bar->backButton()->titleForState(ui::ControlStateNormal), "text:BUTTON_BACK");
    EXPECT_NE(bar->backButton()->imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_DOUBLE_EQ(bar->backButton()->titleLabel()->font()->pointSize(), 14);

    EXPECT_EQ(left(), "00:00");
    EXPECT_EQ(right(), "-00:00");
    EXPECT_DOUBLE_EQ(bar->leftLabel()->font()->pointSize(), 12);
    EXPECT_EQ(bar->leftLabel()->textColor(), ui::Color::whiteColor());
    // The natural text sizes, from which the label frames below are derived.
    const ui::Size l = bar->leftLabel()->sizeThatFits({}), r = bar->rightLabel()->sizeThatFits({});
    // The label starts 15 points after the back button's right edge at 56 and is centred in the
    // height of 44. The remaining label keeps 7 points to the right edge.
    expectRect(bar->leftLabel()->frame(), {71, (44 - l.height) / 2, l.width, l.height});
    expectRect(bar->rightLabel()->frame(), {320 - 7 - r.width, (44 - r.height) / 2, r.width, r.height});
    // 8 points after the elapsed label, 8 before the remaining one.
    const double x = 71 + l.width + 8, end = 320 - 7 - r.width - 8;
    expectRect(bar->editProgressView()->frame(), {x, 7, end - x, 30});

    // Widening the bar moves the remaining label and widens the timeline, nothing else.
    bar->setFrame({0, 0, 568, 44});
    EXPECT_DOUBLE_EQ(bar->rightLabel()->frame().x(), 568 - 7 - r.width);
    // The bar grew by 568 - 320 = 248 points and the timeline takes all of it, keeping its left
    // edge.
    expectRect(bar->editProgressView()->frame(), {x, 7, end - x + 248, 30});
    // The timeline's travel follows (autoresizing reaches its frame setter).
    EXPECT_DOUBLE_EQ(bar->editProgressView()->thumbTotalWidth(), end - x + 248 - 44);
    EXPECT_DOUBLE_EQ(bar->leftLabel()->frame().x(), 71);
}

TEST_F(TopbarTest, DurationSetsOnlyTheRemainingText) {
    bar->setDuration(90);
    EXPECT_EQ(right(), "-01:30");
    EXPECT_EQ(left(), "00:00");
    EXPECT_DOUBLE_EQ(bar->editProgressView()->duration(), 90);
    bar->setPlayTime(15.5);
    EXPECT_EQ(left(), "00:15");
    // 90 - 15.5 = 74.5 is cut to 74 seconds, and the elapsed 15.5 to 15, so the two texts add up
    // to 89 rather than 90.
    EXPECT_EQ(right(), "-01:14");
    // Negative and NaN times are stored as 0, so playTime() does not return them.
    bar->setPlayTime(-3);
    EXPECT_DOUBLE_EQ(bar->playTime(), 0);
    EXPECT_EQ(left(), "00:00");
    bar->setPlayTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(bar->playTime(), 0);
}

TEST_F(TopbarTest, PlayHeadNeverPassesTheTrimEnd) {
    auto timeline = bar->editProgressView();
    bar->setDuration(100);
    timeline->setEndValue(0.5);
    // The head sits at time / duration, capped at the trim end: 70 / 100 = 0.7 becomes 0.5. The
    // texts are not capped and still show 01:10 and -00:30.
    struct Case {
        double time, played;
        const char *elapsed, *remaining;
    } cases[] = {{20, 0.2, "00:20", "-01:20"}, {70, 0.5, "01:10", "-00:30"}, {50, 0.5, "00:50", "-00:50"}};
    for (const auto& c : cases) {
        bar->setPlayTime(c.time);
        EXPECT_DOUBLE_EQ(timeline->playedValue(), c.played) << c.time;
        EXPECT_EQ(left(), c.elapsed);
        EXPECT_EQ(right(), c.remaining);
    }
    // Left of the trim's start is allowed.
    timeline->setStartValue(0.3);
    // 10 / 100 = 0.1 lies left of the start at 0.3 and is kept: the cap applies to the end alone.
    bar->setPlayTime(10);
    EXPECT_DOUBLE_EQ(timeline->playedValue(), 0.1);
    // No duration: the head goes to the trim end, never through a division by zero.
    bar->setDuration(0);
    bar->setPlayTime(10);
    EXPECT_DOUBLE_EQ(timeline->playedValue(), 0.5);
    // A NaN duration behaves like zero, both for the head and for the remaining text.
    bar->setDuration(std::numeric_limits<double>::quiet_NaN());
    bar->setPlayTime(10);
    EXPECT_DOUBLE_EQ(timeline->playedValue(), 0.5);
    EXPECT_EQ(right(), "-00:00");
}

TEST_F(TopbarTest, AnHourLongClipGetsLabelsWideEnoughForHours) {
    const double shortTimeline = bar->editProgressView()->frame().width();
    bar->setDuration(3600);
    EXPECT_EQ(right(), "-01:00:00");
    // One second before the end both texts are in the short form, although the clip lasts an hour.
    // Label widths therefore have to follow the duration, not the text shown at the moment.
    bar->setPlayTime(3599);
    EXPECT_EQ(left(), "59:59");
    EXPECT_EQ(right(), "-00:01");
    bar->setPlayTime(0);
    // Neither label cuts an hour text, and the timeline still sits 8 points from each.
    for (auto& [label, text] : {std::pair{bar->leftLabel(), std::string("00:00:00")},
                                std::pair{bar->rightLabel(), std::string("-01:00:00")}}) {
        // Puts the longest text of each label in directly, then checks that the width reserved for
        // it is enough. The 1e-9 absorbs floating-point rounding.
        label->setText(text);
        EXPECT_GE(label->frame().width() + 1e-9, label->sizeThatFits({}).width) << text;
    }
    const ui::Rect t = bar->editProgressView()->frame();
    EXPECT_DOUBLE_EQ(t.x(), bar->leftLabel()->frame().maxX() + 8);
    EXPECT_DOUBLE_EQ(t.maxX(), bar->rightLabel()->frame().x() - 8);
    // The room for the wider labels comes out of the timeline.
    EXPECT_LT(t.width(), shortTimeline);
    // Back to a short clip: the first layout again.
    bar->setDuration(90);
    EXPECT_DOUBLE_EQ(bar->editProgressView()->frame().width(), shortTimeline);
}

TEST_F(TopbarTest, VideoImagesGoToTheTimeline) {
    HXE_VideoEditorViewTopbar::ImageArray images{bars::plainImage({16, 9}),
                                                 bars::plainImage({16, 9})};
    bar->setVideoImages(images);
    EXPECT_EQ(bar->videoImages(), images);
    // The timeline builds one image view for each image given.
    EXPECT_EQ(bar->editProgressView()->imagesViewArray().size(), 2u);
}

}  // namespace
