// The components over a GL game: their windows are blended over the game's frame, only what
// changed is uploaded, the game's SDL events reach them (a click on OK, a typed title), and the
// game's sound pauses while one is up.
#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HovrexCloud.h"
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HovrexEdit.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/gl/GlOverlay.h"
#include "sdk/gl/HeadlessGl.h"
#include "sdk/gl/SdlInput.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <cstdlib>

namespace {

// The game: 568 x 320 points at scale 2, drawn in a 1136 x 640 drawable; its window is half
// that in SDL's coordinates (a scaled display), so events are scaled as the user's would be.
constexpr int kWidth = 1136, kHeight = 640;
constexpr double kWindowScale = 0.5;

class GlOverlayTest : public sdktest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        auto& screen = ui::Screen::mainScreen();
        screen.setScale(2);
        screen.setBounds({0, 0, 568, 320});
        ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);
        std::string error;
        gl = sdk::HeadlessGl::create({.width = kWidth, .height = kHeight}, &error);
        ASSERT_TRUE(gl) << error;
        overlay = sdk::GlOverlay::create(&error);
        ASSERT_TRUE(overlay) << error;
        host->setSoundPauseHandler([this](bool paused) { gamePaused = paused; });
        store = sdk::RecordingStore::initWithDirectory(scratch("overlay"));
        rec = store->recordingForClip(clip());
        ASSERT_TRUE(rec);
    }
    void TearDown() override {
        if (HXCMainContainer::sharedMainContainer()->window()) HXCMainContainer::sharedMainContainer()->hide();
        rec.reset();
        advance(1);
        overlay.reset();
        HostTest::TearDown();
    }
    // One frame of the game: its own picture (it stands still while paused), the components
    // over it, then the run loop's due work, as the game's loop does before its swap.
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, gl->framebuffer());
        glClearColor(0, 0.8f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        overlay->draw(kWidth, kHeight, gl->framebuffer());
        advance(1 / 60.0);
    }
    void frames(double seconds) {
        for (double t = 0; t < seconds; t += 1 / 60.0) frame();
    }
    // The drawable's pixel at a screen point, 0xRRGGBB.
    std::uint32_t pixelAt(ui::Point p) {
        const int x = static_cast<int>(p.x * 2), y = kHeight - 1 - static_cast<int>(p.y * 2);
        std::uint8_t rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->framebuffer());
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return static_cast<std::uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
    }
    static ui::Point centre(const ui::View& v) {
        const ui::Point inWindow = v.convertPointToView({v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
        return v.window()->convertPointToWindow(inWindow, nullptr);
    }
    // A click of the left button at a screen point, as SDL reports it in the game's window.
    void click(ui::Point p) {
        SDL_Event e{};
        e.button.x = static_cast<int>(p.x * 2 * kWindowScale);
        e.button.y = static_cast<int>(p.y * 2 * kWindowScale);
        e.button.button = SDL_BUTTON_LEFT;
        e.type = SDL_MOUSEBUTTONDOWN;
        EXPECT_TRUE(input.handle(e));
        e.type = SDL_MOUSEBUTTONUP;
        EXPECT_TRUE(input.handle(e));
    }
    // A finger's tap at a screen point, as SDL reports a touch screen's (fractions of the window).
    void tap(ui::Point p) {
        SDL_Event e{};
        e.tfinger.fingerId = 0x7fff00000001LL;
        e.tfinger.x = static_cast<float>(p.x / 568);
        e.tfinger.y = static_cast<float>(p.y / 320);
        e.type = SDL_FINGERDOWN;
        EXPECT_TRUE(input.handle(e));
        e.type = SDL_FINGERUP;
        EXPECT_TRUE(input.handle(e));
    }
    void key(SDL_Keycode k, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        input.handle(e);
    }
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        EXPECT_TRUE(input.handle(e));
    }

    std::unique_ptr<sdk::HeadlessGl> gl;
    std::unique_ptr<sdk::GlOverlay> overlay;
    sdk::SdlInput input{[] { return ui::Size{kWidth * kWindowScale, kHeight * kWindowScale}; }};
    std::shared_ptr<sdk::RecordingStore> store;
    std::shared_ptr<sdk::Recording> rec;
    bool gamePaused = false;
};

TEST_F(GlOverlayTest, TheEditorOverTheGameTakesAClickOnOk) {
    frame();
    EXPECT_FALSE(sdk::GlOverlay::isShowing());
    EXPECT_EQ(pixelAt({10, 10}), 0x00CC00u);  // the game alone
    int result = -1;
    HovrexEdit::editRecording(rec, [&](int r) { result = r; });
    ASSERT_TRUE(runUntil([&] { return !host->playersBusy(); }));
    frames(1);
    auto editor = sdktest::shownEditor();
    ASSERT_TRUE(editor && editor->toolBar());
    EXPECT_TRUE(sdk::GlOverlay::isShowing());
    EXPECT_TRUE(gamePaused);
    // What the user sees at the OK button is the editor as the renderer draws it, not the game.
    const ui::Point at = centre(*editor->toolBar()->okButton());
    gfx::Renderer renderer(2);
    const gfx::Bitmap drawn = renderer.renderApplication(ui::Application::sharedApplication());
    const std::uint32_t want = drawn.pixel(static_cast<int>(at.x * 2), static_cast<int>(at.y * 2)) & 0xFFFFFFu;
    const std::uint32_t got = pixelAt(at);
    for (int shift : {0, 8, 16})
        EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)), 1) << shift;
    // A frame like the last uploads nothing.
    EXPECT_EQ(overlay->stats().lastPixelsUploaded, 0);

    click(at);
    // The game's sound comes back when the screen has gone.
    editor.reset();
    frames(1);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(sdk::GlOverlay::isShowing());
    EXPECT_FALSE(gamePaused);
    EXPECT_EQ(pixelAt(at), 0x00CC00u);
}

TEST_F(GlOverlayTest, TheShareScreenOverTheGameTakesATypedTitle) {
    frame();
    bool closed = false;
    HovrexCloud::shareWithTitle("Best run", rec, [&] { closed = true; });
    frames(0.5);
    auto screen = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(
        HXCMainContainer::sharedMainContainer()->window()->rootViewController());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(gamePaused);
    const auto field = screen->textView();
    tap(centre(*field));
    frames(0.2);
    ASSERT_TRUE(field->isFirstResponder());
    const auto before = overlay->stats();
    // Everything selected and typed over: only the changed rows of the field are uploaded.
    key(SDLK_a, KMOD_LCTRL);
    type("Final boss");
    frame();
    EXPECT_EQ(field->text(), "Final boss");
    const auto after = overlay->stats();
    EXPECT_GT(after.lastPixelsUploaded, 0);
    EXPECT_LT(after.lastPixelsUploaded, static_cast<std::int64_t>(kWidth) * kHeight / 4);
    EXPECT_GT(after.uploads, before.uploads);
    // Escape is back: the screen closes and the game goes on.
    key(SDLK_RETURN);
    key(SDLK_ESCAPE);
    frames(1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(gamePaused);
    EXPECT_FALSE(sdk::GlOverlay::isShowing());
}

}  // namespace
