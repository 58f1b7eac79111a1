// The editor screen drawn by the renderer in both shapes, with the clip's own frames in the
// player and the strip. Set HOVREX_SCREENSHOT_DIR to keep the PNGs (docs/screenshots is where
// the repository keeps them).
#include "editor/HVEContext.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/render/Renderer.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/media/ClipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using editortest::ScreenTest;

namespace {

struct Shape {
    const char* name;
    bool portrait;
    const char* file;
};
class ScreenRender : public ScreenTest, public ::testing::WithParamInterface<Shape> {};

ui::Color at(const gfx::Bitmap& b, double x, double y) {
    return b.color(static_cast<int>(std::floor(x * 2)), static_cast<int>(std::floor(y * 2)));
}
bool dark(const ui::Color& c) { return c.red <= 0.32 && c.green <= 0.32 && c.blue <= 0.32; }
// The OK button's blue (0xEE135FAC) over anything.
bool okBlue(const ui::Color& c) {
    return std::abs(c.red - 0.07) < 0.1 && std::abs(c.green - 0.35) < 0.1 && std::abs(c.blue - 0.63) < 0.1;
}

TEST_P(ScreenRender, BarsTimelineAndPlayButtonWhereTheyBelong) {
    const Shape s = GetParam();
    // The texts a user reads, from the component's English table.
    for (const char* key : {"BUTTON_BACK", "BUTTON_COMMENT_VIDEO", "BUTTON_COMMENT_AUDIO", "BUTTON_OK"})
        host->context().setString(key, HVEContext::defaultContext()->localizedStringWithName(key));
    clip = host->recording();
    clip->lasting(100.0 / 30).atPath(mediatest::clip("s30.mp4"));
    auto screen = open(clip, s.portrait);
    ASSERT_NE(screen, nullptr);
    player = host->lastPlayer();
    player->becomesReady(100.0 / 30);
    // What a real player shows: the clip's frame at the play position, filling by aspect.
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(
        av::URLAsset::URLAssetWithURL(mediatest::clipURL("s30.mp4")));
    player->layer()->setContents(generator->copyCGImageAtTime(av::MediaTimeMake(30, 30), nullptr));
    player->layer()->setContentsGravity(ui::LayerGravity::ResizeAspectFill);
    auto& line = timeline(*screen);
    ASSERT_TRUE(host->runUntil([&] { return !line.images().empty(); }));
    line.setStartValue(0.15);  // a trimmed start shows the green frame
    screen->view()->layoutIfNeeded();
    host->advance(1);

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderApplication(ui::Application::sharedApplication());
    ASSERT_FALSE(bitmap.isEmpty());
    const double W = s.portrait ? 320 : 568, H = s.portrait ? 568 : 320;
    EXPECT_EQ(bitmap.width(), W * 2);

    // Play button: black at 0.7 over the video, in the middle.
    EXPECT_TRUE(dark(at(bitmap, W / 2 - 40, H / 2)));
    EXPECT_TRUE(dark(at(bitmap, W / 2 + 40, H / 2 + 40)));
    // Top bar: black at 0xB2 over the video, between the back button and the elapsed label.
    EXPECT_TRUE(dark(at(bitmap, 63, 3)));
    // Tool bar: the OK button's blue, at the end of the row or the foot of the column.
    EXPECT_TRUE(okBlue(s.portrait ? at(bitmap, 170, H - 6) : at(bitmap, W - 60, H - 10)));
    // The strip holds thumbnails: its middle row is not one flat colour.
    const ui::Rect strip = line.convertRectToView(line.bounds(), nullptr);
    double lo = 1, hi = 0;
    for (double x = strip.x() + 20; x < strip.maxX() - 20; x += 3) {
        const double g = at(bitmap, x, strip.midY()).green;
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    EXPECT_GT(hi - lo, 0.2);

    std::string error;
    const std::string temp = ::testing::TempDir();
    EXPECT_TRUE(bitmap.writePng(temp + (temp.empty() || temp.back() == '/' ? "" : "/") + s.file, &error)) << error;
    if (const char* dir = std::getenv("HOVREX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(bitmap.writePng(std::string(dir) + "/" + s.file, &error)) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenRender,
                         ::testing::Values(Shape{"Portrait", true, "editor-portrait.png"},
                                           Shape{"Landscape", false, "editor-landscape.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
