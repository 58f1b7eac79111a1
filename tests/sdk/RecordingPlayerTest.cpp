// The reference host's player screen, opened by playRecording (the share screen's thumbnail).
#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HovrexCloud.h"
#include "host/HXEWindow.h"
#include "host/Host.h"
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "sdk/player/VideoPlayer.h"
#include "sdk/gl/DesktopKeys.h"
#include "sdk/kit/RecordingPlayerController.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/support/CallLog.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <fstream>

namespace {

using sdk::RecordingPlayerController;

// Opens recordings through the host and drives the resulting screen with touches, keys, rotation
// and a stepped clock, then checks the player's state, the windows, the status bar and the count
// of sound pauses. The fixture's play helper wraps a bare path in a scripted recording and waits
// for the load to succeed or fail; the share screen and edited clip tests take theirs from a store
// instead. The host, the application and the main container are shared state, so the tear-down
// closes what a test left open. A test must drop its own screen pointer before it checks that
// nothing is left, since that pointer would keep the screen alive.
ui::Point middleOf(const ui::Rect& r) { return {r.midX(), r.midY()}; }

class RecordingPlayer : public sdktest::HostTest {
protected:
    // Closes the share window and the player while the host still exists, and only then lets the
    // base class tear down. Both steps are conditional because many tests never open a share
    // window or have already closed the player. The host pointer must be set here, even after a
    // test that destroyed the host.
    void TearDown() override {
        if (HXCMainContainer::sharedMainContainer()->window()) HXCMainContainer::sharedMainContainer()->hide();
        if (auto s = host->playerScreen()) s->close();
        HostTest::TearDown();
    }
    // The path is not checked here, so missing, damaged and empty paths reach the player
    // unchanged.
    std::shared_ptr<HXERecording> recordingAt(const std::string& path) {
        auto r = std::make_shared<testhost::ScriptedRecording>(std::make_shared<testhost::CallLog>());
        r->atPath(path);
        return r;
    }
    // Plays `path` and waits until the player has loaded it (or failed to).
    std::shared_ptr<RecordingPlayerController> play(const std::string& path) {
        host->playRecording(recordingAt(path));
        auto screen = host->playerScreen();
        EXPECT_TRUE(screen);
        // ASSERT macros need a function returning void, so a missing screen is noted by EXPECT and
        // handed back as null, and the caller's own ASSERT_TRUE ends the test.
        if (!screen) return nullptr;
        // A failed load ends the wait too, so an unplayable clip does not run into the time limit.
        EXPECT_TRUE(runUntil([&] { return screen->hasFailed() || player(*screen).isReady(); }));
        // The result is ignored: players still busy after the limit do not fail the test at this
        // point.
        runUntil([&] { return !host->playersBusy(); });
        return screen;
    }
    // The cast is unchecked and the pointer is dereferenced, so this is for an open screen only:
    // once closed, its player() is null.
    static sdk::VideoPlayer& player(const RecordingPlayerController& s) {
        return static_cast<sdk::VideoPlayer&>(*s.player());
    }
    // Windows are told apart by the type of their root controller, so the share window is not
    // counted. A hidden player window is not counted either.
    int openPlayerWindows() const {
        int n = 0;
        for (const auto& w : ui::Application::sharedApplication().visibleWindows())
            if (std::dynamic_pointer_cast<RecordingPlayerController>(w->rootViewController())) ++n;
        return n;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void tapClose(const RecordingPlayerController& s) { ASSERT_TRUE(ui::TouchInjector().tapView(*s.closeButton())); }
    // Everything the player left queued has run, so only live holders keep it.
    void expectNothingLeft() {
        fnd::RunLoop::main().runPending();
        // Three separate holders are checked: the host's screen, a visible window, and the host's
        // list of players, which would show a player that stayed alive after its screen had gone.
        EXPECT_EQ(host->playerScreen(), nullptr);
        EXPECT_EQ(openPlayerWindows(), 0);
        EXPECT_TRUE(host->players().empty()) << "a player (and its decoding queue) outlived the screen";
    }
};

TEST_F(RecordingPlayer, ThumbnailOpensItOverTheShareScreenPlaysAndClosesLeavingNothing) {
    auto store = sdk::RecordingStore::initWithDirectory(scratch("store"));
    auto rec = store->recordingForClip(clip());
    ASSERT_TRUE(rec);
    // Stays 0 to the end: closing the player must not count as closing the share screen beneath
    // it.
    int shareClosed = 0;
    HovrexCloud::shareWithTitle("Best run", rec, [&] { ++shareClosed; });
    auto share = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(
        HXCMainContainer::sharedMainContainer()->window()->rootViewController());
    ASSERT_TRUE(share);
    advance(0.5);
    // Taken with the share screen already up, so the later checks measure only what the player
    // adds: one pause on opening, none for a second tap, and back to this number after closing.
    const int pausesUnderShare = host->soundPauses();
    const auto styleUnderShare = ui::Application::sharedApplication().statusBarStyle();

    share->thumbViewClickHandler(nullptr);
    auto screen = host->playerScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->path(), rec->path());
    EXPECT_EQ(host->soundPauses(), pausesUnderShare + 1);
    auto& app = ui::Application::sharedApplication();
    EXPECT_EQ(app.statusBarStyle(), ui::StatusBarStyle::LightContent);  // over black
    // Its own window, above the share window, and the one that takes touches.
    auto window = screen->window();
    ASSERT_TRUE(window);
    EXPECT_GT(window->windowLevel(), HXCMainContainer::sharedMainContainer()->window()->windowLevel());
    EXPECT_EQ(app.keyWindow(), window);
    EXPECT_EQ(screen->player()->frame(), ui::Screen::mainScreen().bounds());

    ASSERT_TRUE(runUntil([&] { return player(*screen).isReady(); }));
    advance(0.5);
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);
    // Near 0.5 after advancing 0.5 means playback began by itself once the clip was ready, from
    // the beginning.
    EXPECT_NEAR(screen->player()->currentTime(), 0.5, 0.05);
    // Looser than the clock check, as the picture shown may trail the clock: at 0.5 s a frame from
    // just after 0.3 s is enough.
    EXPECT_GT(player(*screen).shownFrameTime(), 0.3);
    EXPECT_TRUE(screen->playButton()->isHidden());

    // A second tap while it is open changes nothing.
    share->thumbViewClickHandler(nullptr);
    EXPECT_EQ(host->playerScreen(), screen);
    EXPECT_EQ(openPlayerWindows(), 1);
    // A second pause here would outlast the single close and leave the sound paused.
    EXPECT_EQ(host->soundPauses(), pausesUnderShare + 1);

    tapClose(*screen);
    EXPECT_FALSE(screen->isOpen());
    EXPECT_EQ(screen->player(), nullptr);
    // Both locals are owners: the window also holds the screen as its root controller, so either
    // one would make the next check fail.
    screen.reset();
    window.reset();
    expectNothingLeft();
    EXPECT_EQ(host->soundPauses(), pausesUnderShare);
    EXPECT_EQ(app.statusBarStyle(), styleUnderShare);
    EXPECT_EQ(shareClosed, 0);
    EXPECT_EQ(app.keyWindow(), HXCMainContainer::sharedMainContainer()->window());

    // And it opens again after closing.
    share->thumbViewClickHandler(nullptr);
    // Left open on purpose for the tear-down to close.
    EXPECT_TRUE(host->playerScreen());
}

TEST_F(RecordingPlayer, TapPausesAndPlaysTheBackgroundPausesAndTheEndKeepsTheLastPicture) {
    auto screen = play(clip());
    ASSERT_TRUE(screen);
    ui::TouchInjector touch;
    const ui::Point middle = middleOf(ui::Screen::mainScreen().bounds());
    advance(0.4);
    ASSERT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);

    // The offset of 120 keeps the tap off the play button, so this exercises the tap on the
    // picture itself, both for pausing and, with the button showing, for playing again.
    ASSERT_TRUE(touch.tap({middle.x + 120, middle.y}));  // beside the play button's place
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePaused);
    EXPECT_FALSE(screen->playButton()->isHidden());
    const double pausedAt = screen->player()->currentTime();
    advance(0.5);
    // Exact equality is right here: a paused player's time must not move at all while the clock
    // advances.
    EXPECT_DOUBLE_EQ(screen->player()->currentTime(), pausedAt);

    ASSERT_TRUE(touch.tap({middle.x + 120, middle.y}));
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);
    EXPECT_TRUE(screen->playButton()->isHidden());

    // The background pauses it; coming back leaves it paused for the user to start.
    auto& app = ui::Application::sharedApplication();
    app.enterBackground();
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePaused);
    app.enterForeground();
    // Gives a resume that comes slightly after the return to the foreground a chance to show
    // itself.
    advance(0.1);
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePaused);
    EXPECT_FALSE(screen->playButton()->isHidden());
    ASSERT_TRUE(touch.tapView(*screen->playButton()));
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);

    // Paused time does not count, so the position would be about 0.4 + 2.0 = 2.4 s, beyond the
    // clip's 2 s.
    advance(2.0);  // past the end of the 2 s clip
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStateStopped);
    EXPECT_FALSE(screen->playButton()->isHidden());
    EXPECT_NE(screen->player()->layer()->contents(), nullptr);
    // The picture left on the layer must come from the last 0.2 s of the clip, not from an earlier
    // frame.
    EXPECT_GT(player(*screen).shownFrameTime(), 1.8);
    EXPECT_TRUE(screen->isOpen());

    // Play again starts from the beginning.
    ASSERT_TRUE(touch.tapView(*screen->playButton()));
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);
    advance(0.2);
    // Starting over gives about 0.2 s; carrying on from the end would give about 2 s.
    EXPECT_LT(screen->player()->currentTime(), 0.5);
    EXPECT_TRUE(screen->playButton()->isHidden());
}

// In the window the desktop keys reach the player screen: Space pauses and plays, Escape closes.
TEST_F(RecordingPlayer, SpaceTogglesAndEscapeClosesIt) {
    auto screen = play(clip());
    ASSERT_TRUE(screen);
    advance(0.3);
    ASSERT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);
    const ui::KeyPress space{ui::Key::Space, ui::KeyModifierNone, 0}, escape{ui::Key::Escape, ui::KeyModifierNone, 0};
    // No screen is passed in, so the key has to find the open player itself; the true result says
    // that it was handled.
    ASSERT_TRUE(sdk::DesktopKeys::keyDown(space));
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePaused);
    ASSERT_TRUE(sdk::DesktopKeys::keyDown(space));
    EXPECT_EQ(screen->player()->state(), QMVVideoPlayerStatePlaying);
    ASSERT_TRUE(sdk::DesktopKeys::keyDown(escape));
    EXPECT_FALSE(screen->isOpen());
    screen.reset();
    expectNothingLeft();
}

TEST_F(RecordingPlayer, AClipThatCannotBeLoadedShowsAMessageAndCloses) {
    const std::string garbage = scratch("bad") + "/garbage.mp4";
    std::ofstream(garbage) << "this is not a video";
    // Three kinds of failure: a file that is no video, a file that does not exist, and an empty
    // path. Each round opens and fully closes its own screen.
    for (const std::string& path : {garbage, std::string("/nonexistent/clip.mp4"), std::string()}) {
        SCOPED_TRACE(path);
        auto screen = play(path);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->hasFailed());
        EXPECT_FALSE(screen->messageLabel()->isHidden());
        EXPECT_EQ(screen->messageLabel()->text(), RecordingPlayerController::kLoadFailedText);
        EXPECT_TRUE(screen->playButton()->isHidden());
        // An absolute count works here because no share screen is open. The pause is held even
        // though loading failed, and ends only with the close.
        EXPECT_EQ(host->soundPauses(), 1);
        // A tap on the picture's place does nothing; the close button still works.
        ASSERT_TRUE(ui::TouchInjector().tap(middleOf(ui::Screen::mainScreen().bounds())));
        // On a loaded clip the same tap would toggle playback; after a failure it must not bring
        // up a play button with nothing to play.
        EXPECT_TRUE(screen->playButton()->isHidden());
        tapClose(*screen);
        screen.reset();
        expectNothingLeft();
        EXPECT_EQ(host->soundPauses(), 0);
    }
}

// A null recording must be turned away before a window opens or the sound is paused, since no
// screen would exist to undo either.
TEST_F(RecordingPlayer, NothingToPlayOpensNothing) {
    host->playRecording(nullptr);
    EXPECT_EQ(host->playerScreen(), nullptr);
    EXPECT_EQ(openPlayerWindows(), 0);
    EXPECT_EQ(host->soundPauses(), 0);
}

// A trimmed recording plays its edited clip once confirmModify has made it, the clip before.
TEST_F(RecordingPlayer, PlaysTheEditedClipOnceItIsMade) {
    auto store = sdk::RecordingStore::initWithDirectory(scratch("edited"));
    auto rec = store->recordingForClip(clip(8));
    ASSERT_NE(rec, nullptr);
    // Exporting needs a share session: without one confirmModify answers at once with an empty
    // path and a reason.
    sdktest::shareOf(rec);
    rec->trimFromTime(2, 5);
    // Trimming alone makes no new file, so the original clip is still the one to play.
    EXPECT_EQ(RecordingPlayerController::playablePath(*rec), rec->path());
    // The answer can come from another thread. The path is written before this flag is set, so
    // once the waiting thread reads true it also sees the finished string.
    std::atomic<bool> answered = false;
    std::string exported;
    rec->confirmModify([&](std::string path, std::string) {
        exported = path;
        answered = true;
    });
    ASSERT_TRUE(runUntil([&] { return answered.load(); }, 60));
    // The condition is never true, so this simply keeps the main loop running for the whole 0.2;
    // the false result is expected and ignored.
    runUntil([] { return false; }, 0.2);  // the answer's hand-over to the main thread
    ASSERT_FALSE(exported.empty());
    EXPECT_NE(exported, rec->path());
    EXPECT_EQ(RecordingPlayerController::playablePath(*rec), exported);
}

// The window holds itself while shown; a host that goes must not leave it (or its player) behind.
TEST_F(RecordingPlayer, AHostThatGoesTakesItsOpenPlayerWithIt) {
    auto screen = play(clip());
    ASSERT_TRUE(screen);
    // Weak pointers watch the window and the player without keeping them alive, which the expiry
    // checks below depend on.
    std::weak_ptr<ui::Window> window = screen->window();
    std::weak_ptr<QMVVideoPlayer> shown = screen->player();
    screen.reset();
    // The installed host and the fixture's own pointer both have to be released, or the host would
    // live on and its player with it.
    host::uninstall();
    host.reset();
    fnd::RunLoop::main().runPending();
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(shown.expired());
    EXPECT_EQ(openPlayerWindows(), 0);
    // A host again for the fixture's tear-down.
    host = std::make_shared<sdk::DefaultHost>(testhost::TestPaths::resourcesDir(), nullptr);
    // The tear-down calls through the host pointer without a null check, so it must be set again.
    host::install(host);
}

TEST_F(RecordingPlayer, FollowsRotationBetweenLandscapeAndPortrait) {
    auto screen = play(clip());
    ASSERT_TRUE(screen);
    auto& app = ui::Application::sharedApplication();
    // Portrait comes first and landscape second, so the layout is checked in both directions of
    // the turn.
    for (auto o : {ui::InterfaceOrientationPortrait, ui::InterfaceOrientationLandscapeRight}) {
        app.rotateToInterfaceOrientation(o, 0);
        advance(0.1);
        const ui::Rect screenBounds = ui::Screen::mainScreen().bounds();
        EXPECT_EQ(screen->view()->frame(), screenBounds);
        EXPECT_EQ(screen->player()->frame(), screenBounds);
        const ui::Rect close = screen->closeButton()->frame();
        EXPECT_LT(close.x(), 20);
        EXPECT_LT(close.y(), 40);
        // Together with the limit of 40 above, this keeps the button near the top yet clear of the
        // status bar, whose height is read anew after each turn.
        EXPECT_GE(close.y(), app.statusBarFrame().height());
        EXPECT_NEAR(screen->playButton()->frame().midX(), screenBounds.midX(), 1);
        EXPECT_NEAR(screen->playButton()->frame().midY(), screenBounds.midY(), 1);
        // The picture is converted fitted to the new shape: as wide as the screen.
        EXPECT_EQ(player(*screen).target().width, static_cast<int>(screenBounds.width() * 2));
    }
}

TEST_F(RecordingPlayer, RendersTheClipsPictureAndTheCloseButton) {
    auto screen = play(clip());
    ASSERT_TRUE(screen);
    advance(0.5);
    EXPECT_EQ(screen->closeButton()->accessibilityLabel(), "Close");

    gfx::Renderer renderer(2);
    const std::string png = scratch("render") + "/player.png";
    std::string error;
    // The picture is written to disk and read back, so the checks see the finished composition of
    // the application's windows and not just the player's layer.
    ASSERT_TRUE(renderer.renderApplication(ui::Application::sharedApplication()).writePng(png, &error)) << error;
    auto shot = ui::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(shot);
    // Takes a point in screen coordinates and reads the pixel at twice that place, matching the
    // renderer's scale of 2: point (10, 20) reads pixel (20, 40). The order of the three channels
    // does not matter, as both users treat them alike.
    const auto channels = [&](ui::Point p) {
        const std::uint32_t px = shot->pixelAt(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        return std::array<int, 3>{int((px >> 16) & 0xff), int((px >> 8) & 0xff), int(px & 0xff)};
    };
    // Judges by the brightest channel, so a strongly coloured pixel counts as lit even when its
    // other channels are dark.
    const auto lit = [&](ui::Point p, int over) {
        auto c = channels(p);
        return std::max({c[0], c[1], c[2]}) > over;
    };
    // The clip's picture in the middle region: most sample points are not black.
    const ui::Rect b = ui::Screen::mainScreen().bounds();
    int picture = 0, samples = 0;
    // Samples 0.3, 0.4, 0.5, 0.6 and 0.7 of each side, 25 points in all. The bound of 0.71 keeps
    // the last step in despite the rounding that builds up from adding 0.1.
    for (double fx = 0.3; fx <= 0.71; fx += 0.1)
        for (double fy = 0.3; fy <= 0.71; fy += 0.1, ++samples)
            if (lit({b.width() * fx, b.height() * fy}, 40)) ++picture;
    // With 25 samples the half is 12 in whole numbers, so at least 13 must be lit; dark places in
    // the clip itself are allowed for.
    EXPECT_GT(picture, samples / 2);
    // The cross: white strokes inside the close button's square.
    const ui::Rect close = screen->closeButton()->frame();
    int white = 0;
    // Steps by whole points, so at scale 2 it looks at one pixel in four of the button's square.
    for (double x = close.x(); x < close.maxX(); x += 1)
        for (double y = close.y(); y < close.maxY(); y += 1) {
            auto c = channels({x, y});
            // All three channels must be high, so a bright but coloured part of the clip behind
            // the button is not taken for the cross.
            if (c[0] > 220 && c[1] > 220 && c[2] > 220) ++white;
        }
    EXPECT_GT(white, 20);
}

}  // namespace
