// The SDL window under a virtual X display: it shows the editor on a real clip and the mouse
// works it. The test re-runs itself under xvfb-run; without Xvfb it is skipped.
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_ToolbarButtonItem.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HovrexEdit.h"
#include "platform/render/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "programs/demo/FrontEnd.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "sdk/player/VideoPlayer.h"
#include "programs/demo/WindowFrontEnd.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

using sdktest::HostTest;

constexpr const char* kInside = "HOVREX_UNDER_XVFB";

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

TEST(WindowUnderXvfb, RunsTheWindowChecksOnAVirtualDisplay) {
    if (std::getenv(kInside)) GTEST_SKIP() << "already on the virtual display";
    if (!onPath("xvfb-run") || !onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb xauth): the window test needs a virtual display";
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    // SDL's software renderer: the same window and pixels, without the GL driver's own threads.
    const std::string cmd = std::string(kInside) + "=1 SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 xvfb-run -a -s '-screen 0 1280x800x24' '" + self +
                            "' --gtest_filter='WindowEditor.*' --gtest_brief=1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

ui::Point centre(const ui::View& v) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    return v.window()->convertPointToWindow({r.midX(), r.midY()}, nullptr);
}

class WindowEditor : public HostTest {
protected:
    void SetUp() override {
        if (!std::getenv(kInside)) GTEST_SKIP() << "runs on the virtual display only";
        HostTest::SetUp();
        fe.setUpScreen();
        std::string why;
        window = demo::WindowFrontEnd::open(fe, "window test", &why);
        ASSERT_NE(window, nullptr) << why;
        window->setCapturesFrames(true);
    }
    void TearDown() override {
        if (!std::getenv(kInside)) return;
        window.reset();
        HostTest::TearDown();
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            advance(1.0 / 60);
            window->pump();
        }
    }
    void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
        run(0.1);
    }
    void click(ui::Point from, ui::Point to) {
        auto event = [&](Uint32 type, ui::Point p) {
            SDL_Event e{};
            e.type = type;
            const ui::Point px = window->toPixels(p);
            if (type == SDL_MOUSEMOTION) {
                e.motion.x = static_cast<int>(px.x);
                e.motion.y = static_cast<int>(px.y);
                e.motion.state = SDL_BUTTON_LMASK;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = static_cast<int>(px.x);
                e.button.y = static_cast<int>(px.y);
            }
            SDL_PushEvent(&e);
        };
        event(SDL_MOUSEBUTTONDOWN, from);
        run(0.05);
        for (int i = 1; i <= 8; ++i) {
            event(SDL_MOUSEMOTION, {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
            run(1.0 / 30);
        }
        event(SDL_MOUSEBUTTONUP, to);
        run(0.1);
    }
    ui::Color pixel(double x, double y) const {
        const ui::Point px = window->toPixels({x, y});
        const std::uint32_t p = window->presentedPixel(static_cast<int>(px.x), static_cast<int>(px.y));
        return ui::Color::rgba(((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0, 1);
    }
    demo::FrontEnd fe;
    std::unique_ptr<demo::WindowFrontEnd> window;
};

TEST_F(WindowEditor, ShowsTheEditorAndReactsToTheMouse) {
    auto store = sdk::RecordingStore::initWithDirectory(scratch("window"));
    // Long enough to trim: the handles work on clips over 4 seconds.
    auto rec = store->recordingForClip(clip(8));
    ASSERT_NE(rec, nullptr);
    int result = -1;
    HovrexEdit::editRecording(rec, [&](int r) { result = r; });
    run(1.0);
    auto editor = sdktest::shownEditor();
    ASSERT_NE(editor, nullptr);
    auto player = std::dynamic_pointer_cast<sdk::VideoPlayer>(editor->player());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isReady());

    // What the window shows is what the renderer draws: the top bar dark over the video, the OK
    // button's blue, the clip's picture and thumbnails.
    ASSERT_GT(window->framesPresented(), 0);
    const ui::Color bar = pixel(63, 3), ok = pixel(568 - 60, 320 - 10);
    EXPECT_LT(bar.red + bar.green + bar.blue, 1.0);
    EXPECT_GT(ok.blue, ok.red + 0.3);
    const gfx::Bitmap drawn = fe.render();
    for (const ui::Point p : {ui::Point{40, 120}, ui::Point{250, 22}, ui::Point{300, 250}}) {
        const ui::Color a = pixel(p.x, p.y), b = drawn.color(static_cast<int>(p.x * 2), static_cast<int>(p.y * 2));
        EXPECT_NEAR(a.red, b.red, 0.02) << p.x << "," << p.y;
        EXPECT_NEAR(a.green, b.green, 0.02) << p.x << "," << p.y;
        EXPECT_NEAR(a.blue, b.blue, 0.02) << p.x << "," << p.y;
    }
    const ui::Color picture = pixel(40, 120);
    EXPECT_GT(picture.red + picture.green + picture.blue, 0.3);  // not the black behind the video

    // A click on the play button plays; a drag of the left handle trims.
    const ui::Point play = centre(*editor->playButton());
    click(play, play);
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    run(0.5);
    EXPECT_GT(player->currentTime(), 0.3);
    const ui::Rect line = editor->topBar()->editProgressView()->convertRectToView(
        editor->topBar()->editProgressView()->bounds(), nullptr);
    click(play, play);  // pause again; the control panel comes back
    run(0.5);
    auto& strip = *editor->topBar()->editProgressView();
    const double before = strip.startValue();
    click({line.x() + 8, line.midY()}, {line.x() + 8 + line.width() * 0.2, line.midY()});
    EXPECT_GT(strip.startValue(), before + 0.1);

    // The desktop keys arrive as SDL key events: Space plays and pauses, Right moves a second.
    // Space is the play button: two presses play once and pause once, in the button's order.
    key(SDLK_SPACE);
    const bool firstPlays = player->state() == QMVVideoPlayerStatePlaying;
    key(SDLK_SPACE);
    EXPECT_NE(player->state() == QMVVideoPlayerStatePlaying, firstPlays);
    if (player->state() == QMVVideoPlayerStatePlaying) key(SDLK_SPACE);
    ASSERT_NE(player->state(), QMVVideoPlayerStatePlaying);
    const double played = strip.playedValue() * strip.duration();
    key(SDLK_RIGHT);
    EXPECT_NEAR(strip.playedValue() * strip.duration(), played + 1, 0.05);

    // F2 turns the phone, and the window with it: on this 1280 x 800 screen the portrait window
    // is scaled to the height and keeps its centre.
    int x0 = 0, y0 = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window(), &x0, &y0);
    SDL_GetWindowSize(window->window(), &w, &h);
    const double cx = x0 + w / 2.0;
    key(SDLK_F2);
    run(1.0);
    EXPECT_TRUE(fe.isPortrait());
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->window(), &x, &y);
    SDL_GetWindowSize(window->window(), &w, &h);
    EXPECT_EQ(h, 800);
    EXPECT_EQ(w, 450);
    EXPECT_NEAR(x + w / 2.0, cx, 1);
    EXPECT_EQ(y, 0);

    // The window as shown after the turn: OK lies inside the screen and shows its blue.
    const gfx::Bitmap shot = window->presentedFrame();
    ASSERT_FALSE(shot.isEmpty());
    std::string error;
    EXPECT_TRUE(shot.writePng(scratch("window") + "/rotated.png", &error)) << error;
    const ui::View& okButton = *editor->toolBar()->okButton();
    const ui::Rect okRect = okButton.convertRectToView(okButton.bounds(), nullptr);
    const ui::Point okTop = window->toPixels(okRect.origin), okBottom = window->toPixels({okRect.maxX(), okRect.maxY()});
    EXPECT_GE(x + okTop.x, 0);
    EXPECT_GE(y + okTop.y, 0);
    EXPECT_LE(x + okBottom.x, 1280);
    EXPECT_LE(y + okBottom.y, 800);
    const ui::Point okEdge = window->toPixels({okRect.x() + 6, okRect.midY()});  // clear of the title
    const ui::Color okPixel = shot.color(static_cast<int>(okEdge.x), static_cast<int>(okEdge.y));
    EXPECT_GT(okPixel.blue, okPixel.red + 0.3);

    // OK stores the trim and reports 0.
    editor.reset();
    player.reset();
    key(SDLK_RETURN);  // Return is OK
    run(1.5);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(rec->hasTrim());
}

}  // namespace
