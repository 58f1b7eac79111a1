// The tips panel counting down, both comment view faces recording and recorded, and the menu, drawn by the renderer with
// the component's own images and English texts. Set HOVREX_SCREENSHOT_DIR to keep the PNGs
// (docs/screenshots is where the repository keeps them).
#include "editor/HVEContext.h"
#include "editor/HXE_VideoEditorCommentMenu.h"
#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorTipsPanel.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class CommentViewsRender : public testhost::HostTest {
protected:
    void TearDown() override {
        if (window) window->setHidden(true);
        window.reset();
        HostTest::TearDown();
    }

    // A shown window of `size` over a mid blue, standing in for the video.
    void makeWindow(ui::Size size) {
        window = ui::Window::initWithFrame({0, 0, size.width, size.height});
        window->setBackgroundColor(ui::Color::rgba(0.2, 0.4, 0.8, 1));
        window->makeKeyAndVisible();
    }

    ui::Color at(const gfx::Bitmap& b, double x, double y) const {
        return b.color(static_cast<int>(std::floor(x * 2)), static_cast<int>(std::floor(y * 2)));
    }

    std::shared_ptr<ui::Window> window;
};

TEST_F(CommentViewsRender, TipsPanelCountingDown) {
    const std::string text = HVEContext::defaultContext()->localizedStringWithName("TEXT_RECORD_READY_IN");
    makeWindow({568, 320});
    auto panel = HXE_VideoEditorTipsPanel::initWithFrame(ui::RectZero);
    panel->showInView(window);
    panel->hideInSecond(3, text, [] {});
    host->advance(1);  // "2"

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderWindow(*window);
    ASSERT_EQ(bitmap.width(), 568 * 2);
    // Half black over the blue.
    const ui::Color cover = at(bitmap, 20, 20);
    EXPECT_NEAR(cover.red, 0.1, 0.02);
    EXPECT_NEAR(cover.blue, 0.4, 0.02);
    // White strokes of the message and of the count, and none above the block.
    auto whiteIn = [&](const ui::Rect& r) {
        for (double y = r.y(); y < r.maxY(); y += 0.5)
            for (double x = r.x(); x < r.maxX(); x += 0.5)
                if (at(bitmap, x, y).green > 0.9) return true;
        return false;
    };
    EXPECT_TRUE(whiteIn(panel->textLabel()->frame()));
    EXPECT_TRUE(whiteIn(panel->countDownLabel()->frame()));
    EXPECT_FALSE(whiteIn({0, 0, 568, panel->textLabel()->frame().y()}));
    testhost::keepScreenshot(bitmap, "tips-panel-countdown.png");
}

// A stand-in for the front camera's picture: a 4:3 warm gradient with a light disc in the middle.
std::shared_ptr<ui::Image> cameraPicture() {
    const int w = 160, h = 120;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            const bool disc = dx * dx + dy * dy < 30 * 30;
            const auto r = static_cast<std::uint32_t>(disc ? 250 : 120 + x / 2);
            const auto g = static_cast<std::uint32_t>(disc ? 210 : 70 + y / 3);
            const auto b = static_cast<std::uint32_t>(disc ? 170 : 40);
            px[static_cast<std::size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::ARGB32Premultiplied, 2);
}

// Both faces recording: the audio one with its meter at 0.6, the video one over the camera.
TEST_F(CommentViewsRender, CommentViewsRecording) {
    makeWindow({200, 100});
    auto log = std::make_shared<testhost::CallLog>();
    auto mic = std::make_shared<testhost::ScriptedAudioRecorder>("comment.caf", true, log);
    auto audio = HXE_VideoEditorCommentView::initAudioCommentWithFrame({5, 5, 90, 90}, mic);
    auto camera = std::make_shared<testhost::ScriptedVideoRecorder>("comment.mp4", log);
    auto video = HXE_VideoEditorCommentView::initVideoCommentWithFrame({105, 5, 90, 90}, camera);
    ASSERT_NE(video->previewLayer(), nullptr);
    video->previewLayer()->setContents(cameraPicture());
    for (const auto& view : {audio, video}) {
        window->addSubview(view);
        view->setRecording(true);
    }
    mic->setInputLevel(0.6f);
    host->advance(1.0 / 60);  // one refresh: the meter rises, the dots are at 0.98
    ASSERT_NE(audio->audioMeteringBgView()->image(), nullptr);  // the bundle's images

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderWindow(*window);
    for (double x : {5.0, 105.0}) {
        // The red dot (its centre at 22, 22 in the view) and the white border of the square.
        const ui::Color dot = at(bitmap, x + 22, 5 + 22);
        EXPECT_GT(dot.red, 0.9);
        EXPECT_LT(dot.green, 0.1);
        EXPECT_GT(at(bitmap, x + 6, 5 + 40).green, 0.9);
    }
    // Audio: black square, a lit green segment at the meter's foot, an unlit one at its top.
    EXPECT_LT(at(bitmap, 5 + 40, 5 + 12).red, 0.05);
    const auto& bg = *audio->audioMeteringBgView();
    const ui::Rect meter = bg.convertRectToView(bg.bounds(), nullptr);
    const ui::Color foot = at(bitmap, meter.midX(), meter.maxY() - 2);
    EXPECT_GT(foot.green, 0.6);
    EXPECT_LT(foot.red, 0.4);
    const ui::Color top = at(bitmap, meter.midX(), meter.y() + 2);
    EXPECT_LT(top.green, 0.4);
    EXPECT_NEAR(top.red, top.green, 0.05);
    // Video: the camera's disc fills the middle of the square; its corner is cut round.
    const ui::Color middle = at(bitmap, 105 + 45, 5 + 45);
    EXPECT_GT(middle.red, 0.9);
    EXPECT_GT(middle.green, 0.7);
    EXPECT_NEAR(at(bitmap, 105 + 5.5, 5 + 5.5).blue, 0.8, 0.05);  // the window's blue
    testhost::keepScreenshot(bitmap, "comment-view-recording.png");
}

// Both faces once recorded: the microphone centred, the player over the square, the close
// buttons at the top left corners.
TEST_F(CommentViewsRender, CommentViewsFinished) {
    makeWindow({200, 100});
    auto log = std::make_shared<testhost::CallLog>();
    auto audio = HXE_VideoEditorCommentView::initAudioCommentWithFrame(
        {5, 5, 90, 90}, std::make_shared<testhost::ScriptedAudioRecorder>("comment.caf", true, log));
    auto video = HXE_VideoEditorCommentView::initVideoCommentWithFrame(
        {105, 5, 90, 90}, std::make_shared<testhost::ScriptedVideoRecorder>("comment.mp4", log));
    ASSERT_NE(video->player(), nullptr);
    // What a player shows of the recorded commentary.
    video->player()->layer()->setContents(cameraPicture());
    video->player()->layer()->setContentsGravity(ui::LayerGravity::ResizeAspectFill);
    for (const auto& view : {audio, video}) {
        window->addSubview(view);
        view->setRecording(false);
    }
    host->advance(1.0 / 60);

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderWindow(*window);
    for (double x : {5.0, 105.0}) {
        // The close button's dark disc with its white cross through the middle.
        EXPECT_GT(at(bitmap, x + 12.5, 5 + 12.5).green, 0.9);
        const ui::Color disc = at(bitmap, x + 12.5, 5 + 6);
        EXPECT_LT(disc.green, 0.3);
        EXPECT_LT(disc.blue, 0.3);
        const ui::Color dot = at(bitmap, x + 22, 5 + 22);
        EXPECT_FALSE(dot.red > 0.9 && dot.green < 0.1);  // the dot has gone
    }
    // The microphone's white body in the middle of the black square, no meter at the right.
    EXPECT_GT(at(bitmap, 5 + 42.5, 5 + 35).green, 0.9);
    EXPECT_LT(at(bitmap, 5 + 65, 5 + 20).green, 0.05);
    // The player's picture: the light disc in the middle.
    EXPECT_GT(at(bitmap, 105 + 45, 5 + 45).red, 0.9);
    testhost::keepScreenshot(bitmap, "comment-view-finished.png");
}

// The menu at rest in both shapes: a column of two buttons (portrait) and a row (landscape).
TEST_F(CommentViewsRender, CommentMenuInBothOrientations) {
    for (const char* key : {"BUTTON_COMMENT_AUDIO", "BUTTON_COMMENT_VIDEO"})
        host->context().setString(key, HVEContext::defaultContext()->localizedStringWithName(key));
    makeWindow({240, 150});
    auto column = HXE_VideoEditorCommentMenu::initWithFrame({9, 9, 81, 132});
    column->setInterfaceOrientation(1);
    auto row = HXE_VideoEditorCommentMenu::initWithFrame({99, 9, 132, 81});
    row->setInterfaceOrientation(4);
    for (const auto& menu : {column, row}) menu->showInView(window);
    host->advance(1);  // slid in, laid out

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderWindow(*window);
    // Each button's icon (a white glyph) sits in its upper half, its title in the lower.
    for (const auto& menu : {column, row}) {
        for (const auto& button : {menu->audioButton(), menu->videoButton()}) {
            const ui::Rect b = button->convertRectToView(button->bounds(), nullptr);
            bool white = false;
            for (double y = b.y(); y < b.midY() && !white; y += 0.5)
                for (double x = b.x(); x < b.maxX() && !white; x += 0.5) white = at(bitmap, x, y).green > 0.9;
            EXPECT_TRUE(white) << button->titleForState(ui::ControlStateNormal);
        }
    }
    // The panel's 1-point strip (half black over the blue) left of the column and above the row,
    // beside the buttons' darker 0.35 black over the panel.
    for (ui::Point p : {ui::Point{9.5, 50}, ui::Point{150, 9.5}}) EXPECT_NEAR(at(bitmap, p.x, p.y).blue, 0.4, 0.03);
    for (ui::Point p : {ui::Point{10.5, 50}, ui::Point{150, 10.5}}) EXPECT_NEAR(at(bitmap, p.x, p.y).blue, 0.26, 0.03);
    testhost::keepScreenshot(bitmap, "comment-menu.png");
}

}  // namespace
