/*
 * Checks the panel that covers a view with a message and, below it, either a spinner or a
 * countdown. SetUp shows the panel, and the tests then move time by advancing the host, so ticks
 * fall at known moments. setLoadingText ends a countdown and hideInSecond replaces a running one;
 * only a countdown that runs out calls its completion. The panel can be kept alive by the test's
 * `panel`, by its superview and by a running timer, and the lifetime tests remove these owners to
 * see which one is left.
 */
#include "editor/HXE_VideoEditorTipsPanel.h"
#include "tests/editor/CommentViewsFixture.h"

#include <cmath>
#include <vector>

namespace {

using commentviews::expectRect;

class TipsPanelTest : public commentviews::CommentViewsTest {
protected:
    // A panel over a 480 x 320 view in the window.
    void SetUp() override {
        // Goes first: the window used below belongs to the base fixture.
        CommentViewsTest::SetUp();
        covered = ui::View::initWithFrame({0, 0, 480, 320});
        window->addSubview(covered);
        // Created with no size, so the frame the tests see comes from showInView.
        panel = HXE_VideoEditorTipsPanel::initWithFrame(ui::RectZero);
        panel->showInView(covered);
    }

    // The message and the label under it form one block, 10 points apart, centred both ways.
    void expectCentredBlock(const ui::View& below) {
        const ui::Rect t = panel->textLabel()->frame(), b = below.frame();
        const ui::Rect p = panel->frame();
        EXPECT_NEAR(t.midX(), p.width() / 2, 1e-9);
        EXPECT_NEAR(b.midX(), p.width() / 2, 1e-9);
        EXPECT_NEAR(b.y(), t.maxY() + 10, 1e-9);
        // The space above the message equals the space below the lower view. In a panel 320 high,
        // a message of 30 and a count of 40 make a block of 30 + 10 + 40 = 80; it starts at 120
        // and ends at 200, which leaves 120 below.
        EXPECT_NEAR(t.y(), p.height() - b.maxY(), 1e-9);
    }

    std::shared_ptr<ui::View> covered;
    std::shared_ptr<HXE_VideoEditorTipsPanel> panel;
    int completions = 0;
    // Captures the fixture, so every countdown given this callback adds to the same tally.
    std::function<void()> counted = [this] { ++completions; };
};

TEST_F(TipsPanelTest, BuildsAHalfBlackCoverWithTwoWhiteLabelsAndALargeSpinner) {
    EXPECT_EQ(panel->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.5));
    const auto& subs = panel->subviews();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0], panel->textLabel());
    EXPECT_EQ(subs[1], panel->countDownLabel());
    EXPECT_EQ(subs[2], panel->loadingView());
    EXPECT_DOUBLE_EQ(panel->textLabel()->font()->pointSize(), 23);
    EXPECT_DOUBLE_EQ(panel->countDownLabel()->font()->pointSize(), 30);
    for (const auto& label : {panel->textLabel(), panel->countDownLabel()}) {
        EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
        EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
        EXPECT_EQ(label->numberOfLines(), 1);
    }
    EXPECT_EQ(panel->loadingView()->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::WhiteLarge);
    // Being shown is not enough to start the spinner; that takes setLoadingText.
    EXPECT_FALSE(panel->loadingView()->isAnimating());
}

TEST_F(TipsPanelTest, ShowInViewCoversTheViewOnTopAndResizesWithIt) {
    // Added after the panel and therefore above it, which gives the second showInView something to
    // correct.
    auto later = ui::View::initWithFrame({0, 0, 10, 10});
    covered->addSubview(later);
    panel->showInView(covered);  // again: back on top
    EXPECT_EQ(covered->subviews().back(), panel);
    expectRect(panel->frame(), {0, 0, 480, 320});
    // showInView is not called again here: the panel has to follow the resize by itself.
    covered->setFrame({0, 0, 320, 480});
    expectRect(panel->frame(), {0, 0, 320, 480});
    panel->hide();
    EXPECT_EQ(panel->superview(), nullptr);
}

TEST_F(TipsPanelTest, LoadingShowsTheMessageOverASpinningIndicator) {
    panel->setLoadingText("Getting the microphone ready");
    EXPECT_EQ(panel->textLabel()->text(), "Getting the microphone ready");
    EXPECT_TRUE(panel->countDownLabel()->isHidden());
    EXPECT_FALSE(panel->loadingView()->isHidden());
    EXPECT_TRUE(panel->loadingView()->isAnimating());
    EXPECT_GT(panel->textLabel()->frame().width(), 0);
    // The spinner keeps its own size; it is placed under the message, not stretched.
    EXPECT_EQ(panel->loadingView()->frame().size, (ui::Size{37, 37}));
    expectCentredBlock(*panel->loadingView());
    EXPECT_FALSE(panel->isCounting());
}

// Every start counts once a second down to 1; the tick after the count shown was 1 (or less)
// hides the panel and calls the completion once.
TEST_F(TipsPanelTest, CountsDownOncePerSecondThenHidesAndCompletesOnce) {
    struct Case {
        std::int64_t from;
        std::vector<const char*> shown;  // at 0 s, 1 s, ...
    } cases[] = {{3, {"3", "2", "1"}}, {1, {"1"}}, {0, {"0"}}, {-2, {"-2"}}};
    // From 3 the panel reads 3, 2, 1 at 0, 1 and 2 s and is gone at 3 s. From 0 or -2 it shows
    // that number for one second and ends at the first tick, without counting further down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        completions = 0;
        // Needed in each round, because the previous countdown took the panel out of the view.
        panel->showInView(covered);
        panel->hideInSecond(c.from, "Recording starts in", counted);
        EXPECT_EQ(panel->textLabel()->text(), "Recording starts in");
        EXPECT_FALSE(panel->countDownLabel()->isHidden());
        EXPECT_TRUE(panel->loadingView()->isHidden());
        for (const char* text : c.shown) {
            EXPECT_EQ(panel->countDownLabel()->text(), text);
            expectCentredBlock(*panel->countDownLabel());
            EXPECT_EQ(panel->superview(), covered.get());
            EXPECT_EQ(completions, 0);
            // Comes after the checks, so the last pass delivers the tick that hides the panel.
            host->advance(1);
        }
        EXPECT_EQ(panel->superview(), nullptr);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(panel->isCounting());
        // Extra time in which a timer left running would complete a second time.
        host->advance(5);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TipsPanelTest, HidingDuringTheCountdownLetsItRunToItsCompletion) {
    panel->hideInSecond(3, "ready", counted);
    host->advance(1);
    // hide() only takes the panel off the view; the timer goes on. The label reads 1 at 2 s, and
    // the completion comes at 3 s as if nothing had happened.
    panel->hide();
    EXPECT_EQ(panel->superview(), nullptr);
    host->advance(1);
    EXPECT_EQ(panel->countDownLabel()->text(), "1");
    EXPECT_EQ(completions, 0);
    host->advance(1);
    EXPECT_EQ(completions, 1);
}

TEST_F(TipsPanelTest, LoadingTextCancelsTheCountdownWithoutItsCompletion) {
    panel->hideInSecond(3, "ready", counted);
    // One tick has passed and the next is half a second away. The hidden label must therefore keep
    // its "2" through the ten seconds below, and the panel must stay on the view.
    host->advance(1.5);
    panel->setLoadingText("again");
    EXPECT_FALSE(panel->isCounting());
    EXPECT_TRUE(panel->countDownLabel()->isHidden());
    EXPECT_TRUE(panel->loadingView()->isAnimating());
    host->advance(10);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(panel->countDownLabel()->text(), "2");
    EXPECT_EQ(panel->superview(), covered.get());
}

TEST_F(TipsPanelTest, ASecondCountdownReplacesTheFirstAndItsCompletion) {
    int first = 0;
    panel->hideInSecond(3, "ready", [&] { ++first; });
    host->advance(1.5);
    // The new timer starts at 1.5 s and ticks at 2.5 and 3.5 s. The old one would have ticked at 2
    // s and completed at 3 s, which the checks at 2.5 and 3.4 s would reveal.
    panel->hideInSecond(2, "ready", counted);
    EXPECT_EQ(panel->countDownLabel()->text(), "2");
    host->advance(1);  // 2.5 s: one tick of the fresh timer, none of the old
    EXPECT_EQ(panel->countDownLabel()->text(), "1");
    host->advance(0.9);
    EXPECT_EQ(completions, 0);
    host->advance(0.1);  // 3.5 s
    EXPECT_EQ(completions, 1);
    host->advance(5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(completions, 1);
}

// A rotation of the covered view stretches the panel; the labels stay until the next tick, which
// centres the count again under the message as it stands.
TEST_F(TipsPanelTest, LabelsMoveOnlyWhenATextOrACountIsSet) {
    panel->hideInSecond(3, "ready", counted);
    // Copies taken before the resize, to compare with the frames after it.
    const ui::Rect message = panel->textLabel()->frame(), count = panel->countDownLabel()->frame();
    covered->setFrame({0, 0, 320, 480});
    expectRect(panel->textLabel()->frame(), message);
    expectRect(panel->countDownLabel()->frame(), count);
    host->advance(1);
    expectRect(panel->textLabel()->frame(), message);
    const ui::Rect moved = panel->countDownLabel()->frame();
    // The count moves to 160, half of the new width of 320, while the message stays centred on
    // 240. Its height still depends on the message's old position and not on the new panel height.
    EXPECT_NEAR(moved.midX(), 160, 1e-9);
    EXPECT_NEAR(moved.y(), message.maxY() + 10, 1e-9);
}

TEST_F(TipsPanelTest, AMessageWiderThanThePanelOverflowsBothSidesEqually) {
    panel->setLoadingText(std::string(80, 'W'));
    const ui::Rect t = panel->textLabel()->frame();
    // The label is neither wrapped nor clamped. A text 1000 points wide would run from -260 to
    // 740, still centred on 240.
    EXPECT_GT(t.width(), 480);
    EXPECT_LT(t.x(), 0);
    EXPECT_NEAR(t.midX(), 240, 1e-9);
}

TEST_F(TipsPanelTest, AnEmptyMessageStillCentresTheBlock) {
    panel->hideInSecond(3, "", counted);
    EXPECT_EQ(panel->textLabel()->frame().size, (ui::Size{0, 0}));
    // The gap of 10 points remains although the message has no height, so the count sits 5 points
    // below the middle of the panel.
    expectCentredBlock(*panel->countDownLabel());
}

// The running timer holds the panel: hidden mid-countdown and let go by everyone else, it still
// counts down and completes, and then goes.
TEST_F(TipsPanelTest, APanelHiddenMidCountdownWithNoOtherOwnerStillCompletes) {
    panel->hideInSecond(3, "ready", counted);
    host->advance(1);
    std::weak_ptr<HXE_VideoEditorTipsPanel> kept = panel;
    // Removes the superview's reference, and the reset below removes the test's, which leaves the
    // timer as the owner.
    panel->hide();
    panel.reset();
    ASSERT_FALSE(kept.expired());
    // The locked pointer is a temporary, so this look does not prolong the panel's life.
    EXPECT_EQ(kept.lock()->second(), 2);
    host->advance(1);
    EXPECT_EQ(completions, 0);
    host->advance(1);
    EXPECT_EQ(completions, 1);
    // The timer ends with the completion and lets go of the panel in the same step.
    EXPECT_TRUE(kept.expired());
    host->advance(3);
    EXPECT_EQ(completions, 1);
}

// A cancelled countdown lets the panel go at once, its completion never called.
TEST_F(TipsPanelTest, ACancelledCountdownLetsThePanelGoWithoutItsCompletion) {
    for (bool byLoadingText : {false, true}) {
        // A fresh panel that is never added to a view, so only `panel` and the timer can hold it.
        panel = HXE_VideoEditorTipsPanel::initWithFrame(ui::RectZero);
        panel->hideInSecond(3, "ready", counted);
        std::weak_ptr<HXE_VideoEditorTipsPanel> gone = panel;
        if (byLoadingText) panel->setLoadingText("loading");
        else panel->cancelCountdown();
        EXPECT_FALSE(panel->isCounting());
        panel.reset();
        // Gone as soon as the test lets go: cancelling has to release the timer's hold at once,
        // not at the next tick.
        EXPECT_TRUE(gone.expired()) << byLoadingText;
        host->advance(5);
        EXPECT_EQ(completions, 0);
    }
}

// The owner may let the panel go, or count down again, from inside the completion.
TEST_F(TipsPanelTest, TheCompletionMayDropThePanelOrStartAnotherCountdown) {
    panel->hideInSecond(1, "ready", [&] {
        ++completions;
        // Starts a countdown while the first is still completing. Whatever the panel does after
        // the callback must not stop this new timer, which is checked at 1 s with isCounting.
        panel->hideInSecond(1, "again", [&] {
            ++completions;
            // Drops the test's reference from code the panel itself is calling, so the panel has
            // to stay valid until the callback returns.
            panel.reset();
        });
    });
    host->advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(panel->isCounting());
    host->advance(1);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(panel, nullptr);
    host->advance(3);
    EXPECT_EQ(completions, 2);
}

}  // namespace
