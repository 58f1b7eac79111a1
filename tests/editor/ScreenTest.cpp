/*
 * Drives the editor screen on the scriptable host and checks its trim values, view tree, sounds,
 * status bar, background handling and behaviour with unusable clips. Some tests create the screen
 * directly with initWithRecording, so that no window presents it; others use the fixture's open
 * and openReady, which present it and advance the host before returning. Player events are fed in
 * by hand through the scripted player, and effects are read back from the host's call log. Close
 * codes arrive in `results` only for screens opened through the fixture.
 */
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/VideoGravity.h"
#include "platform/ui/Application.h"
#include "tests/editor/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using editortest::ScreenTest;

namespace {

// NaN is unequal to everything, itself included, so it may serve as an input below but not as an
// expected value: EXPECT_EQ would fail on it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Trim bookkeeping at creation, including recordings whose facts are not usable numbers: those
// never reach the trim (the player's length stands in once it is known).
struct Bookkeeping {
    const char* name;
    double duration;
    bool trimmed;
    // Read only when `trimmed` is true; otherwise the recording is left without a trim.
    double trimStart, trimEnd;
    // Expected for the old pair and the new pair alike, since nothing has been edited yet.
    double start, end;
};

class ScreenKeepsTrim : public ScreenTest, public ::testing::WithParamInterface<Bookkeeping> {};

// The test neither asks for the view nor reports a player length, so the values come from the
// recording alone.
TEST_P(ScreenKeepsTrim, OldAndNewTrimStartEqual) {
    const Bookkeeping b = GetParam();
    auto clip = host->recording();
    clip->lasting(b.duration);
    if (b.trimmed) clip->trimmed(b.trimStart, b.trimEnd);
    auto screen = HXEVideoEditorViewController::initWithRecording(clip, {}, {});
    EXPECT_EQ(screen->oldTrimStart(), b.start);
    EXPECT_EQ(screen->oldTrimEnd(), b.end);
    EXPECT_EQ(screen->newTrimStart(), b.start);
    EXPECT_EQ(screen->newTrimEnd(), b.end);
}

// A usable trim is kept as it is (2.5 to 10 of 30 s), and no trim means the whole clip (0 to 30).
// A length of -5 or NaN gives 0 to 0. A NaN trim also gives 0 to 0 although the length of 30 is
// usable; it does not fall back to the whole clip.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenKeepsTrim,
    ::testing::Values(Bookkeeping{"Untrimmed", 30, false, 0, 0, 0, 30},
                      Bookkeeping{"Trimmed", 30, true, 2.5, 10, 2.5, 10},
                      Bookkeeping{"ZeroLength", 0, false, 0, 0, 0, 0},
                      Bookkeeping{"NegativeLength", -5, false, 0, 0, 0, 0},
                      Bookkeeping{"NaNLength", kNaN, false, 0, 0, 0, 0},
                      Bookkeeping{"NaNTrim", 30, true, kNaN, kNaN, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No window holds this screen, so reset() destroys it on the spot. The zero count just before
// shows that the resume belongs to the teardown and not to the creation.
TEST_F(ScreenTest, CreationPausesSoundsAndTeardownResumesThem) {
    auto screen = HXEVideoEditorViewController::initWithRecording(host->recording(), {}, {});
    EXPECT_EQ(host->calls().count("Hovrex.pauseAllSound"), 1);
    EXPECT_EQ(host->calls().count("Hovrex.resumeAllSound"), 0);
    screen.reset();
    EXPECT_EQ(host->calls().count("Hovrex.resumeAllSound"), 1);
}

TEST_F(ScreenTest, TitleInitialisersKeepTitleAndLeaveResultsEmpty) {
    int closes = 0;
    // The counting lambda is the fourth argument and the only callback given. It must stay
    // uncalled on destruction even with both dispatch flags switched on.
    auto screen = HXEVideoEditorViewController::initWithRecording(host->recording(), "My clip", nullptr,
                                                                  [&] { ++closes; });
    EXPECT_EQ(screen->shareTitle(), "My clip");
    screen->setNeedDispatchCloseEvent(true);
    screen->setNeedDispatchOKEvent(true);
    screen.reset();  // no confirm or cancel callback: nothing runs, nothing crashes
    EXPECT_EQ(closes, 0);
}

// The view is built in the documented order: player, top bar, tool bar, play button, busy
// indicator; the player fills the view with aspect-fill and the screen as delegate.
TEST_F(ScreenTest, ViewDidLoadBuildsInOrder) {
    auto clip = host->recording();
    // The file need not exist: the test looks at the views and at the URL handed to the player,
    // not at any frame.
    clip->atPath("/no/such/clip.mp4");
    auto screen = open(clip);
    ASSERT_NE(screen, nullptr);
    const auto& views = screen->view()->subviews();
    // Has to be an ASSERT, because the lines below index up to 4.
    ASSERT_EQ(views.size(), 5u);
    EXPECT_EQ(views[0], screen->player());
    EXPECT_EQ(views[1], screen->topBar());
    EXPECT_EQ(views[2], screen->toolBar());
    EXPECT_EQ(views[3], screen->playButton());
    EXPECT_EQ(views[4], screen->indicatorView());
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(screen->player()->frame(), screen->view()->bounds());
    EXPECT_EQ(screen->player()->gravity(), av::AVLayerVideoGravityResizeAspectFill);
    // The delegate is stored as a pointer to the interface. The cast converts the screen to that
    // same base, so that the two addresses can be compared.
    EXPECT_EQ(screen->player()->delegate().get(), static_cast<QMVVideoPlayerDelegate*>(screen.get()));
    ASSERT_TRUE(screen->player()->url().has_value());
    EXPECT_EQ(screen->player()->url()->path(), "/no/such/clip.mp4");
    // This test sets no length, so the 30 rests on a default defined outside it; changing that
    // default breaks this line.
    EXPECT_EQ(screen->topBar()->duration(), 30);
    EXPECT_FALSE(screen->indicatorView()->isAnimating());
    EXPECT_EQ(screen->view()->gestureRecognizers().size(), 1u);
    EXPECT_NE(screen->thumbnailThread(), nullptr);
    EXPECT_FALSE(screen->controlPanelHidden());
}

TEST_F(ScreenTest, WithoutRecordingBuildsViewsButLoadsNothing) {
    auto screen = HXEVideoEditorViewController::initWithRecording(nullptr, {}, {});
    // Asking for the view is what builds it, as nothing presents this screen.
    screen->view();
    EXPECT_EQ(screen->view()->subviews().size(), 5u);
    EXPECT_FALSE(screen->player()->url().has_value());
    EXPECT_EQ(screen->thumbnailThread(), nullptr);
    // Even a player that reports a usable length must not initialise the screen when there is no
    // recording.
    host->lastPlayer()->becomesReady(30);
    EXPECT_FALSE(screen->initialized());
}

TEST_F(ScreenTest, PlayButtonIsCentredAndStaysCentred) {
    auto screen = openReady(30, /*portrait=*/true);
    ASSERT_NE(screen, nullptr);
    const auto& button = *screen->playButton();
    // Centred by halves: (320 - 90) / 2 = 115 and (568 - 90) / 2 = 239. Once the view is 568 x 320
    // the two offsets swap. `button` is a reference, so the later check reads the moved frame.
    EXPECT_EQ(button.frame(), ui::Rect(115, 239, 90, 90));
    EXPECT_EQ(button.layer()->cornerRadius(), 7);
    EXPECT_TRUE(button.layer()->masksToBounds());
    EXPECT_EQ(button.backgroundColor(), ui::Color::rgba(0, 0, 0, 0.7));
    EXPECT_NE(button.imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_NE(button.imageForState(ui::ControlStateSelected), nullptr);
    EXPECT_NE(button.imageForState(ui::ControlStateNormal), button.imageForState(ui::ControlStateSelected));
    const ui::Rect spinner = screen->indicatorView()->frame();
    EXPECT_EQ(spinner.midX(), 160);
    EXPECT_EQ(spinner.midY(), 284);

    screen->view()->setFrame({0, 0, 568, 320});
    EXPECT_EQ(button.frame(), ui::Rect(239, 115, 90, 90));
    EXPECT_EQ(screen->indicatorView()->frame().midX(), 284);
}

TEST_F(ScreenTest, StatusBarHiddenWhileShownAndRestoredAfter) {
    auto& app = ui::Application::sharedApplication();
    // Both starting states are needed: a screen that simply showed the bar on closing would pass
    // with `false` and fail with `true`.
    for (bool before : {false, true}) {
        app.setStatusBarHidden(before);
        auto screen = openReady(30);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(app.isStatusBarHidden());
        EXPECT_EQ(app.lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
        EXPECT_TRUE(screen->prefersStatusBarHidden());
        EXPECT_EQ(screen->preferredStatusBarUpdateAnimation(), ui::StatusBarAnimation::Slide);
        // Closing goes through the back button. The test then gives up its own reference and lets
        // the host run, so that the dismissal is over before the status bar is read.
        screen->topBar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        screen.reset();
        host->advance(1);
        EXPECT_EQ(app.isStatusBarHidden(), before);
    }
}

// Background pauses only a playing clip; the foreground resumes only what the background paused.
struct Background {
    const char* name;
    bool playing;
    // Whether returning to the foreground must call play.
    bool resumes;
};
class ScreenInBackground : public ScreenTest, public ::testing::WithParamInterface<Background> {};

TEST_P(ScreenInBackground, PausesAndResumes) {
    const Background b = GetParam();
    auto screen = openReady(30);
    ASSERT_NE(screen, nullptr);
    if (b.playing) player->play();
    auto& app = ui::Application::sharedApplication();
    // Cleared after the optional play(), so that the counts cover only the two transitions that
    // follow.
    host->calls().clear();
    app.enterBackground();
    EXPECT_EQ(host->calls().count("player.pause"), b.playing ? 1 : 0);
    EXPECT_EQ(screen->needResumePlay(), b.playing);
    app.enterForeground();
    EXPECT_EQ(host->calls().count("player.play"), b.resumes ? 1 : 0);
    EXPECT_FALSE(screen->needResumePlay());
    // After the round trip the player is back in the state it started in, playing or not.
    EXPECT_EQ(player->state() == QMVVideoPlayerStatePlaying, b.playing);
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenInBackground,
                         ::testing::Values(Background{"WhilePlaying", true, true},
                                           Background{"WhilePaused", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reaching the end is the result: both notifications are sent after the test has let go of the
// screen, and there is no value left to compare.
TEST_F(ScreenTest, DestroyedScreenHearsNoMoreNotifications) {
    auto screen = HXEVideoEditorViewController::initWithRecording(host->recording(), {}, {});
    screen->view();
    screen.reset();
    ui::Application::sharedApplication().enterBackground();  // must not reach a destroyed screen
    ui::Application::sharedApplication().enterForeground();
    SUCCEED();
}

// Recordings that give no usable length or no file: the editor opens, the timeline stays at its
// defaults and no frame gets a number that is not finite.
struct BadClip {
    const char* name;
    double duration;
    double playerDuration;  // what the player reports when ready (0: never becomes ready)
};
class ScreenOpensBadClip : public ScreenTest, public ::testing::WithParamInterface<BadClip> {};

// False for NaN and for both infinities; one bad component is enough to reject the rectangle.
bool finite(const ui::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

TEST_P(ScreenOpensBadClip, TimelineAtDefaultsAndFramesFinite) {
    const BadClip b = GetParam();
    auto clip = host->recording();
    clip->lasting(b.duration).atPath("/no/such/clip.mp4");
    auto screen = open(clip);
    ASSERT_NE(screen, nullptr);
    player = host->lastPlayer();
    player->becomesReady(b.playerDuration);
    // Sends a play position through the screen as well, since 0 divided by a length of 0 would put
    // NaN into a frame.
    player->playsTo(0);
    auto& line = timeline(*screen);
    EXPECT_EQ(line.startValue(), 0);
    EXPECT_EQ(line.endValue(), 1);
    // A std::function because the lambda calls itself by name to walk the whole view tree; a plain
    // `auto` lambda could not.
    std::function<void(const ui::View&)> check = [&](const ui::View& v) {
        EXPECT_TRUE(finite(v.frame())) << "a frame got a non-number";
        for (const auto& s : v.subviews()) check(*s);
    };
    check(*screen->view());
    // Order matters: the thread must be finished and the main queue drained before an empty strip
    // means that there were no thumbnails, and not that they are still on their way.
    ASSERT_TRUE(host->runUntil([&] { return screen->thumbnailThread()->isFinished(); }));
    host->runPending();
    EXPECT_TRUE(line.images().empty());
    // OK without a change applies nothing.
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(1);
    // Nothing was trimmed, so OK sends no trim command, yet the caller still gets exactly one
    // result, 0.
    EXPECT_EQ(host->calls().commandsStartingWith("recording.trimFromTime").size(), 0u);
    EXPECT_EQ(results, std::vector<int>{0});
}

// NaNLengthPlayableClip pairs an unusable recording length with a player that reports 20; the
// timeline must still span 0 to 1. Each case uses the same nonexistent path, hence no thumbnails
// anywhere.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenOpensBadClip,
                         ::testing::Values(BadClip{"ZeroLength", 0, 0}, BadClip{"NegativeLength", -4, 0},
                                           BadClip{"NaNLength", kNaN, kNaN},
                                           BadClip{"NaNLengthPlayableClip", kNaN, 20},
                                           BadClip{"MissingFile", 30, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recording without a usable length: once the player knows the clip's length, a trim of the
// start keeps the end at the clip's end instead of cutting everything.
TEST_F(ScreenTest, UnknownLengthTakesThePlayersForTheTrimEnd) {
    auto clip = host->recording();
    clip->lasting(kNaN);
    auto screen = open(clip);
    player = host->lastPlayer();
    player->becomesReady(20);
    // A NaN length leaves the trim end at 0 on creation, as the NaNLength case above shows. The
    // player's 20 replaces it, so a start of 5 goes out as 5 to 20 and not as 5 to 0.
    EXPECT_EQ(screen->oldTrimEnd(), 20);
    screen->setNewTrimStart(5);
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(host->calls().has("recording.trimFromTime(5, 20)"));
}

}  // namespace
