#include "ProgressBarsFixture.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "platform/ui/EventDispatcher.h"

#include <cmath>
#include <limits>

namespace {

using bars::expectRect;

// Records each callback with the values the view held when it was sent.
struct Recorder : HXE_VideoEditorViewProgressViewDelegate {
    struct Call {
        std::string name;
        double start, end, played;
    };
    std::vector<Call> calls;
    void note(const char* name, HXE_VideoEditorViewProgressView* v) {
        calls.push_back({name, v->startValue(), v->endValue(), v->playedValue()});
    }
    void progressViewLeftTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override { note("leftBegin", v); }
    void progressViewLeftTrimEndDrag(HXE_VideoEditorViewProgressView* v) override { note("leftEnd", v); }
    void progressViewRightTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override { note("rightBegin", v); }
    void progressViewRightTrimEndDrag(HXE_VideoEditorViewProgressView* v) override { note("rightEnd", v); }
    void progressViewTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override { note("trimBegin", v); }
    void progressViewTrimEndDrag(HXE_VideoEditorViewProgressView* v) override { note("trimEnd", v); }
    void progressViewThumbBeginDrag(HXE_VideoEditorViewProgressView* v) override { note("thumbBegin", v); }
    void progressViewThumbEndDrag(HXE_VideoEditorViewProgressView* v) override { note("thumbEnd", v); }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (auto& c : calls) n.push_back(c.name);
        return n;
    }
};

using Names = std::vector<std::string>;

// A 344-point strip with the fixture's 10-point play head: travel T = 344 - 34 - 10 = 300, so a
// fraction f sits at 300 f. A 60-second clip makes 4 seconds 20 points wide.
class ProgressViewTest : public bars::BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        view = HXE_VideoEditorViewProgressView::initWithFrame({0, 100, 344, 30});
        window->addSubview(view);
        view->setDuration(60);
        view->setDelegate(recorder);
    }
    // Screen points on the strip's middle line.
    ui::Point at(double x) const { return {x, 115}; }
    void down(double x) { ASSERT_TRUE(touch.down(at(x))); }
    void move(double x) { ASSERT_TRUE(touch.move(at(x))); }
    void up(double x) { ASSERT_TRUE(touch.up(at(x))); }
    void set(double start, double end, double played) {
        view->setStartValue(start);
        view->setEndValue(end);
        view->setPlayedValue(played);
    }

    std::shared_ptr<HXE_VideoEditorViewProgressView> view;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    ui::TouchInjector touch;
};

TEST_F(ProgressViewTest, BuildsLayersAndLaysOutDefaultsAcrossTheWholeStrip) {
    const auto& subs = view->subviews();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0], view->backgroundContainer());
    EXPECT_EQ(subs[1], view->trimView());
    EXPECT_EQ(subs[2], view->thumbView());  // the play head lies on top
    EXPECT_FALSE(view->trimView()->isUserInteractionEnabled());
    EXPECT_EQ(view->gestureRecognizers().size(), 1u);

    EXPECT_DOUBLE_EQ(view->thumbTotalWidth(), 300);
    EXPECT_DOUBLE_EQ(view->limitWidth(), 20);
    expectRect(view->trimView()->frame(), {0, 0, 344, 30});
    expectRect(view->thumbView()->frame(), {17, 0, 10, 30});

    // Plain frame normally, green one when selected or highlighted, all stretchable 18 x 15.
    auto plain = view->trimView()->backgroundImageForState(ui::ControlStateNormal);
    auto green = view->trimView()->backgroundImageForState(ui::ControlStateSelected);
    ASSERT_TRUE(plain && green);
    EXPECT_NE(plain, green);
    EXPECT_EQ(view->trimView()->backgroundImageForState(ui::ControlStateHighlighted), green);
    EXPECT_DOUBLE_EQ(plain->leftCapWidth(), 18);
    EXPECT_DOUBLE_EQ(plain->topCapHeight(), 15);
    EXPECT_FALSE(view->trimView()->isSelected());
}

TEST_F(ProgressViewTest, LaysOutTrimAndPlayHeadFromFractions) {
    set(0.2, 0.8, 0.5);
    // x = 0.2 T; right edge = 0.8 T + t + 34 = 284.
    expectRect(view->trimView()->frame(), {60, 0, 224, 30});
    expectRect(view->thumbView()->frame(), {167, 0, 10, 30});
    // Play head at the start sits on the left handle's inner edge, at the end on the right one's.
    view->setPlayedValue(0.2);
    EXPECT_DOUBLE_EQ(view->thumbView()->frame().x(), 60 + 17);
    view->setPlayedValue(0.8);
    EXPECT_DOUBLE_EQ(view->thumbView()->frame().x() + 10, 284 - 17);

    // The fractions survive a change of width.
    view->setFrame({0, 100, 444, 30});
    EXPECT_DOUBLE_EQ(view->thumbTotalWidth(), 400);
    expectRect(view->trimView()->frame(), {80, 0, 320 + 44 - 80, 30});
    EXPECT_DOUBLE_EQ(view->thumbView()->frame().x(), 17 + 320);
}

TEST_F(ProgressViewTest, ClampsFractionsAndKeepsNonNumbersOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        void (HXE_VideoEditorViewProgressView::*setter)(double);
        double (HXE_VideoEditorViewProgressView::*getter)() const;
        double before, in, stored;
    } cases[] = {
        {&HXE_VideoEditorViewProgressView::setStartValue, &HXE_VideoEditorViewProgressView::startValue, 0.3, 1.5, 1},
        {&HXE_VideoEditorViewProgressView::setPlayedValue, &HXE_VideoEditorViewProgressView::playedValue, 0.3, -0.2, 0},
        {&HXE_VideoEditorViewProgressView::setEndValue, &HXE_VideoEditorViewProgressView::endValue, 0.3, inf, 1},
        {&HXE_VideoEditorViewProgressView::setStartValue, &HXE_VideoEditorViewProgressView::startValue, 0.3, -inf, 0},
        // Not a number (a caller's division by a zero duration) keeps the value it had.
        {&HXE_VideoEditorViewProgressView::setStartValue, &HXE_VideoEditorViewProgressView::startValue, 0.3, nan, 0.3},
        {&HXE_VideoEditorViewProgressView::setEndValue, &HXE_VideoEditorViewProgressView::endValue, 0.7, nan, 0.7},
        {&HXE_VideoEditorViewProgressView::setPlayedValue, &HXE_VideoEditorViewProgressView::playedValue, 0.4, nan, 0.4},
    };
    for (const auto& c : cases) {
        ((*view).*c.setter)(c.before);
        ((*view).*c.setter)(c.in);
        EXPECT_DOUBLE_EQ(((*view).*c.getter)(), c.stored) << "in " << c.in;
        for (const auto& r : {view->trimView()->frame(), view->thumbView()->frame()}) {
            EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.width()));
        }
    }
}

TEST_F(ProgressViewTest, TrimFrameTurnsGreenWhenMoreThanFivePercentIsCut) {
    struct Case {
        double start, end;
        bool green;
    } cases[] = {{0, 1, false}, {0.06, 1, true}, {0.05, 0.95, false}, {0, 0.94, true}, {0.05, 1, false}};
    for (const auto& c : cases) {
        view->setStartValue(c.start);
        view->setEndValue(c.end);
        EXPECT_EQ(view->trimView()->isSelected(), c.green) << c.start << ".." << c.end;
        EXPECT_EQ(view->trimView()->currentBackgroundImage(),
                  view->trimView()->backgroundImageForState(c.green ? ui::ControlStateSelected
                                                                     : ui::ControlStateNormal));
    }
}

TEST_F(ProgressViewTest, TouchDownPicksLeftRightPlayHeadWindowInThatOrder) {
    // Trim 60..284: left handle 60..77, right handle 267..284; play head 167..177.
    struct Case {
        double duration, x;
        Names expected;
    } cases[] = {
        {60, 60, {"leftBegin"}},   {60, 77, {"leftBegin"}},  {60, 267, {"rightBegin"}},
        {60, 284, {"rightBegin"}}, {60, 167, {"thumbBegin"}}, {60, 177, {"thumbBegin"}},
        {60, 120, {"trimBegin"}},  {60, 59, {}},             {60, 285, {}},
        // Four seconds or less: no trimming, but the play head still answers.
        {4, 65, {}},               {4, 270, {}},             {4, 120, {}},
        {4, 170, {"thumbBegin"}},
    };
    for (const auto& c : cases) {
        view->setDuration(c.duration);
        set(0.2, 0.8, 0.5);
        recorder->calls.clear();
        down(c.x);
        up(c.x);  // a tap: begin only, and nothing stays armed
        EXPECT_EQ(recorder->names(), c.expected) << "duration " << c.duration << " x " << c.x;
        EXPECT_FALSE(view->isDragging());
    }
}

TEST_F(ProgressViewTest, LeftHandleOnTheInnerEdgeWinsOverThePlayHeadBelowIt) {
    set(0.2, 0.8, 0.2);  // play head 77..87, left handle 60..77
    down(77);
    up(77);
    EXPECT_EQ(recorder->names(), Names{"leftBegin"});
}

TEST_F(ProgressViewTest, LeftHandleDragKeepsFourSecondsAndDropsBadMovesWhole) {
    set(0.2, 0.8, 0.5);
    down(68);
    move(100);  // the pan begins here, inside the window: the left handle still leads
    move(120);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.4);
    EXPECT_DOUBLE_EQ(view->playedValue(), 0.4);  // the play head jumps to the new start
    // Limit: x <= 284 - 34 - 10 - 20 = 220, where 4 seconds remain.
    move(220);
    EXPECT_DOUBLE_EQ(view->startValue(), 220.0 / 300);
    move(221);
    move(400);
    EXPECT_DOUBLE_EQ(view->startValue(), 220.0 / 300);
    EXPECT_NEAR((view->endValue() - view->startValue()) * 60, 4, 1e-9);
    move(-1);
    EXPECT_DOUBLE_EQ(view->startValue(), 220.0 / 300);
    move(30);
    up(30);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.1);
    EXPECT_DOUBLE_EQ(view->endValue(), 0.8);  // the other end never moves
    EXPECT_EQ(recorder->names(), (Names{"leftBegin", "trimBegin", "leftEnd"}));
    // The end callback sees the final values.
    EXPECT_DOUBLE_EQ(recorder->calls.back().start, 0.1);
    EXPECT_DOUBLE_EQ(recorder->calls.back().played, 0.1);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(ProgressViewTest, RightHandleDragStopsAtTheStripEndAndFourSecondsAfterTheStart) {
    down(335);  // right handle 327..344
    move(320);
    move(200);
    EXPECT_DOUBLE_EQ(view->endValue(), (200.0 - 27) / 300);
    EXPECT_DOUBLE_EQ(view->playedValue(), view->endValue());
    move(328);  // past W - 17
    EXPECT_DOUBLE_EQ(view->endValue(), (200.0 - 27) / 300);
    move(46);  // below 0 + 10 + 17 + 20
    EXPECT_DOUBLE_EQ(view->endValue(), (200.0 - 27) / 300);
    move(47);
    EXPECT_NEAR((view->endValue() - view->startValue()) * 60, 4, 1e-9);
    up(47);
    EXPECT_EQ(recorder->names(), (Names{"rightBegin", "trimBegin", "rightEnd"}));
    EXPECT_TRUE(view->trimView()->isSelected());
}

TEST_F(ProgressViewTest, WindowDragKeepsItsWidthAndPinsAtEitherEnd) {
    set(0.2, 0.5, 0.2);  // trim 60..194, width 134
    down(120);
    move(140);  // pan begins: the window follows from here
    move(100);
    EXPECT_DOUBLE_EQ(view->startValue(), 20.0 / 300);
    EXPECT_DOUBLE_EQ(view->endValue(), 110.0 / 300);
    EXPECT_DOUBLE_EQ(view->playedValue(), view->startValue());
    move(-500);
    EXPECT_DOUBLE_EQ(view->startValue(), 0);
    EXPECT_NEAR(view->endValue(), 0.3, 1e-12);
    move(900);
    EXPECT_NEAR(view->startValue(), 0.7, 1e-12);
    EXPECT_NEAR(view->endValue(), 1, 1e-12);
    expectRect(view->trimView()->frame(), {210, 0, 134, 30}, 1e-9);
    up(900);
    EXPECT_EQ(recorder->names(), (Names{"trimBegin", "trimBegin", "trimEnd"}));
}

TEST_F(ProgressViewTest, PlayHeadDragStaysBetweenTheHandles) {
    set(0.2, 0.8, 0.5);  // trim 60..284, head 167..177
    down(170);
    move(185);
    move(100);
    EXPECT_DOUBLE_EQ(view->playedValue(), 83.0 / 300);
    move(76);  // left of the left handle's inner edge (77)
    EXPECT_DOUBLE_EQ(view->playedValue(), 83.0 / 300);
    move(257);  // right edge on the right handle's inner edge
    EXPECT_DOUBLE_EQ(view->playedValue(), 0.8);
    move(258);
    EXPECT_DOUBLE_EQ(view->playedValue(), 0.8);
    up(258);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.2);
    EXPECT_DOUBLE_EQ(view->endValue(), 0.8);
    EXPECT_EQ(recorder->names(), (Names{"thumbBegin", "trimBegin", "thumbEnd"}));
}

TEST_F(ProgressViewTest, ATapOrACancelledPanLeavesNoPartStuck) {
    set(0.2, 0.8, 0.5);
    // A tap on the left handle, then a drag that starts on the play head: the head moves.
    down(65);
    up(65);
    down(170);
    move(190);
    move(200);
    up(200);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.2);
    EXPECT_DOUBLE_EQ(view->playedValue(), 183.0 / 300);

    // A pan that is cancelled after moving the handle still reports its end with what it shows.
    recorder->calls.clear();
    down(65);
    move(80);
    move(90);
    ASSERT_TRUE(touch.cancel());
    EXPECT_EQ(recorder->names(), (Names{"leftBegin", "trimBegin", "leftEnd"}));
    EXPECT_DOUBLE_EQ(recorder->calls.back().start, 0.3);
    EXPECT_FALSE(view->isDragging());

    // And the next drag on the play head moves the play head only.
    down(112);  // head now at 107..117, its left edge on the left handle's inner edge
    move(130);
    move(150);
    up(150);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.3);
    EXPECT_DOUBLE_EQ(view->playedValue(), 133.0 / 300);
}

TEST_F(ProgressViewTest, ACallbackGoesOnlyToALiveDelegate) {
    recorder.reset();  // the view held it weakly
    EXPECT_EQ(view->delegate(), nullptr);
    down(5);
    move(20);
    move(30);
    up(30);
    EXPECT_DOUBLE_EQ(view->startValue(), 0.1);
}

TEST_F(ProgressViewTest, ThumbnailsFillCellsAndFollowTheWidth) {
    view->setFrame({0, 100, 310, 30});
    HXE_VideoEditorViewProgressView::ImageArray five;
    for (int i = 0; i < 5; ++i) five.push_back(bars::plainImage({16, 9}));
    view->setImages(five);
    ASSERT_EQ(view->imagesViewArray().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& cell = view->imagesViewArray()[i];
        EXPECT_EQ(cell->superview(), view->backgroundContainer().get());
        EXPECT_EQ(cell->image(), five[i]);
        EXPECT_EQ(cell->contentMode(), ui::ContentMode::ScaleToFill);
        expectRect(cell->frame(), {5.0 + 60 * i, 0, 60, 30});
    }
    view->setFrame({0, 100, 410, 30});
    for (int i = 0; i < 5; ++i) expectRect(view->imagesViewArray()[i]->frame(), {5.0 + 80 * i, 0, 80, 30});

    view->setImages({bars::plainImage({16, 9})});  // replaces, never adds
    EXPECT_EQ(view->backgroundContainer()->subviews().size(), 1u);
    view->setImages({});
    EXPECT_TRUE(view->imagesViewArray().empty());
    EXPECT_TRUE(view->backgroundContainer()->subviews().empty());
    EXPECT_TRUE(view->images().empty());
}

TEST_F(ProgressViewTest, BadDurationsAndWidthsNeverPutANonNumberInAFrame) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double d : {0.0, -5.0, nan, std::numeric_limits<double>::infinity()}) {
        view->setDuration(d);
        EXPECT_DOUBLE_EQ(view->duration(), 0) << d;
        EXPECT_TRUE(std::isfinite(view->limitWidth())) << d;
        recorder->calls.clear();
        down(5);  // the left handle does not answer without a known length
        move(40);
        up(40);
        EXPECT_EQ(recorder->names(), Names{}) << d;
        EXPECT_DOUBLE_EQ(view->startValue(), 0);
    }
    // No travel at all (the strip is as narrow as its insets plus the head), then none at all.
    view->setDuration(60);
    for (double w : {44.0, 0.0}) {
        view->setFrame({0, 100, w, 30});
        down(w / 2);
        move(w / 2 + 20);
        up(w / 2 + 20);
        for (const auto& r : {view->trimView()->frame(), view->thumbView()->frame()})
            EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.width())) << w;
        EXPECT_TRUE(std::isfinite(view->startValue()) && std::isfinite(view->playedValue()));
    }
}

}  // namespace
