// Both share screens drawn by the renderer with a drawn game frame as the clip's thumbnail.
// Set HOVREX_SCREENSHOT_DIR to keep the PNGs (docs/screenshots is where the repository keeps
// them).
#include <gtest/gtest.h>

#include "host/HXEUploadInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/render/Renderer.h"
#include "tests/cloud/ShareFixture.h"
#include "tests/support/Input.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sharetest::ShareFixture;

// A 16:9 frame of a side-scrolling game, 320 x 180 points at scale 2: dusk sky, sun, hills,
// floating platforms and a hero.
std::shared_ptr<ui::Image> gameFrame() {
    const int w = 640, h = 360;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    auto put = [&](int x, int y, double r, double g, double b) {
        auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 1.0) * 255);
        p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 1.0) * 255);
        p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 1.0) * 255);
        p[3] = 255;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double t = y / double(h);
            double r = 0.16 + 0.8 * t, g = 0.12 + 0.4 * t, b = 0.42 - 0.2 * t;  // dusk
            const double sx = x - 470, sy = y - 120;
            if (sx * sx + sy * sy < 48 * 48) r = 1.0, g = 0.82, b = 0.35;  // sun
            const double hill = 250 + 30 * std::sin(x / 70.0) + 14 * std::sin(x / 23.0);
            if (y > hill) r = 0.18, g = 0.42 + 0.1 * std::sin(x / 9.0), b = 0.2;  // hills
            if (y > 318) r = 0.42, g = 0.27, b = 0.13;                          // ground
            const bool platform = (y > 200 && y < 214 && x > 90 && x < 230) ||
                                  (y > 150 && y < 164 && x > 300 && x < 400);
            if (platform) r = 0.55, g = 0.36, b = 0.2;
            const bool hero = x > 140 && x < 172 && y > 150 && y < 200;
            const bool visor = x > 152 && x < 170 && y > 160 && y < 170;
            if (hero) r = 0.85, g = 0.15, b = 0.18;
            if (visor) r = 0.95, g = 0.95, b = 1.0;
            const bool coin = std::hypot(x - 350.0, y - 120.0) < 9;
            if (coin) r = 1.0, g = 0.85, b = 0.1;
            put(x, y, r, g, b);
        }
    }
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::RGBA, 2.0);
}

ui::Color at(const gfx::Bitmap& b, ui::Point p) {
    return b.color(static_cast<int>(std::floor(p.x * 2)), static_cast<int>(std::floor(p.y * 2)));
}
bool near(const ui::Color& c, double r, double g, double b, double tol = 0.08) {
    return std::abs(c.red - r) < tol && std::abs(c.green - g) < tol && std::abs(c.blue - b) < tol;
}
// The buttons' blue 0xE62581E9 over grey or white: mostly blue.
bool blue(const ui::Color& c) { return c.blue > 0.75 && c.red < 0.35 && c.green > 0.4 && c.green < 0.65; }
ui::Point centreOf(const ui::View& v) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}
ui::Point inside(const ui::View& v, double fx, double fy) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    return {r.x() + r.width() * fx, r.y() + r.height() * fy};
}

void keep(const gfx::Bitmap& bitmap, const std::string& file) {
    std::string error;
    const std::string temp = ::testing::TempDir();
    EXPECT_TRUE(bitmap.writePng(temp + (temp.empty() || temp.back() == '/' ? "" : "/") + file, &error)) << error;
    if (const char* dir = std::getenv("HOVREX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(bitmap.writePng(std::string(dir) + "/" + file, &error)) << error;
    }
}

class ShareRender : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        host->shareFacilityPresent();
        host->socialComponentPresent();
        host->userLoggedIn();
        const std::string path = testhost::TestPaths::scratchDir() + "/run.mp4";
        std::ofstream(path, std::ios::binary) << std::string(23 * 1048576 + 77, 'v');
        clip->atPath(path).lasting(83);
        clip->uploadInfo()->setThumbImage(gameFrame());
    }
    gfx::Bitmap render(bool statusBar = false) {
        host->advance(1);
        gfx::Renderer renderer(2);
        renderer.setDrawsStatusBar(statusBar);
        renderer.setStatusBarTimeText([] { return std::string("09:41"); });
        return renderer.renderApplication(ui::Application::sharedApplication());
    }
    // The white of a title: some pixels of the button's middle band are near white.
    static bool hasWhiteText(const gfx::Bitmap& b, const ui::View& button) {
        for (double fx = 0.05; fx < 0.95; fx += 0.01)
            for (double fy = 0.2; fy < 0.8; fy += 0.05)
                if (near(at(b, inside(button, fx, fy)), 1, 1, 1, 0.15)) return true;
        return false;
    }
};

// Frames side by side at half size, in one picture for the documentation.
gfx::Bitmap sideBySide(const std::vector<gfx::Bitmap>& frames) {
    int w = 0, h = 0;
    for (const auto& f : frames) {
        w += f.width() / 2 + 8;
        h = std::max(h, f.height() / 2);
    }
    gfx::Bitmap out(w, h);
    cairo_t* cr = cairo_create(out.cairoSurface());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    double x = 0;
    for (const auto& f : frames) {
        cairo_save(cr);
        cairo_translate(cr, x, 0);
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, f.cairoSurface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        x += f.width() / 2 + 8;
    }
    cairo_destroy(cr);
    return out;
}

TEST_F(ShareRender, LandscapeMidUpload) {
    auto screen = openLandscape("Sunset speedrun");
    ASSERT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text() == "(23 M)"; }));
    tap(screen->uploadButton());
    clip->uploadProgresses(42, 100);
    const gfx::Bitmap bitmap = render();
    ASSERT_EQ(bitmap.width(), 568 * 2);

    EXPECT_TRUE(near(at(bitmap, {5, 300}), 0.5, 0.5, 0.5));  // grey backdrop
    // The thumbnail shows the frame, cropped to 5:3: the red hero sits left of the centre.
    const auto& thumb = *screen->videoThumbView();
    EXPECT_FALSE(near(at(bitmap, centreOf(thumb)), 0xCB / 255.0, 0xCF / 255.0, 0xD2 / 255.0));
    EXPECT_TRUE(near(at(bitmap, inside(thumb, 0.02, 0.1)), 0.2, 0.15, 0.4, 0.15));  // dusk sky
    // Upload bar: blue fill on its left part, grey track on its right.
    const auto& up = *screen->uploadButton();
    EXPECT_TRUE(blue(at(bitmap, inside(up, 0.1, 0.85))));
    EXPECT_TRUE(near(at(bitmap, inside(up, 0.9, 0.85)), 0x99 / 255.0, 0x99 / 255.0, 0x99 / 255.0));
    EXPECT_TRUE(blue(at(bitmap, inside(*screen->shareButton(), 0.05, 0.15))));
    EXPECT_TRUE(near(at(bitmap, inside(*screen->textView(), 0.9, 0.8)), 1, 1, 1));  // white field
    keep(bitmap, "share-landscape.png");
}

TEST_F(ShareRender, PortraitAtRest) {
    auto screen = openPortrait("Sunset speedrun");
    ASSERT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text() == "(23 M)"; }));
    const gfx::Bitmap bitmap = render();
    ASSERT_EQ(bitmap.width(), 320 * 2);

    const auto& thumb = *screen->videoThumbView();
    EXPECT_TRUE(near(at(bitmap, inside(thumb, 0.02, 0.1)), 0.2, 0.15, 0.4, 0.15));  // dusk sky
    // The duration sits in the thumbnail's lower right corner on a darkened band.
    EXPECT_EQ(screen->durationLabel()->text(), "01:23");
    const auto& dur = *screen->durationLabel();
    const ui::Color band = at(bitmap, inside(dur, 0.05, 0.5));
    const ui::Color under = at(bitmap, inside(thumb, 0.75, 0.96));
    EXPECT_LT(band.red + band.green + band.blue, under.red + under.green + under.blue);
    EXPECT_TRUE(blue(at(bitmap, inside(*screen->uploadButton(), 0.05, 0.5))));
    EXPECT_TRUE(blue(at(bitmap, inside(*screen->shareButton(), 0.05, 0.5))));
    EXPECT_TRUE(near(at(bitmap, {160, 560}), 1, 1, 1));  // white page below
    keep(bitmap, "share-portrait.png");
}

// Every state of the upload button, with the share button beside it, in both languages and
// both layouts, under the status bar: each title is drawn inside its button.
TEST_F(ShareRender, EveryButtonStateInBothLanguagesAndLayouts) {
    for (const char* language : {"en", "zh-Hans"}) {
        fnd::setPreferredLanguages({language});
        for (const bool portrait : {false, true}) {
            std::vector<gfx::Bitmap> frames;
            for (int state = 0; state < 4; ++state) {
                clip->uploadInfo()->setState(UploadState::NotUploaded);
                std::shared_ptr<HXCShareViewController> screen;
                if (portrait) screen = openPortrait("Sunset speedrun");
                else screen = openLandscape("Sunset speedrun");
                ASSERT_NE(screen, nullptr);
                ASSERT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text().find('M') != std::string::npos; }));
                if (state > 0) {
                    tap(screen->uploadButton());
                    clip->uploadProgresses(42, 100);
                }
                if (state == 2) clip->uploadCompletes("v1", "http://video.invalid/v1");
                if (state == 3) clip->uploadFails();
                gfx::Bitmap b = render(true);
                const std::string what = std::string(language) + (portrait ? " portrait " : " landscape ") + std::to_string(state);
                // While uploading the bar covers the title and shows the percentage in white too.
                EXPECT_TRUE(hasWhiteText(b, *screen->uploadButton())) << what;
                EXPECT_TRUE(hasWhiteText(b, *screen->shareButton())) << what;
                frames.push_back(std::move(b));
                screen.reset();
                container()->hide();
                settle();
            }
            keep(sideBySide(frames), std::string("share-states-") + (portrait ? "portrait-" : "landscape-") + language + ".png");
        }
    }
    fnd::setPreferredLanguages({});
}

// The title field while editing: the caret, then a selection, under the light status bar.
TEST_F(ShareRender, TheTitleFieldShowsItsCaretAndSelection) {
    auto screen = openPortrait("Sunset speedrun");
    ASSERT_NE(screen, nullptr);
    auto& field = *screen->textView();
    ASSERT_TRUE(testhost::Input::tapView(field));
    field.setSelectedRange({7, 0});
    gfx::Bitmap caret = render(true);
    const ui::Rect c = field.convertRectToView(field.caretRect(), nullptr);
    EXPECT_TRUE(field.isCaretVisible());
    EXPECT_TRUE(near(at(caret, {c.x(), c.midY()}), 0, 0.48, 1, 0.15));  // the blue caret
    field.setSelectedRange({0, 6});
    gfx::Bitmap selected = render(true);
    const ui::Rect s = field.convertRectToView(field.selectionRects().at(0), nullptr);
    EXPECT_TRUE(near(at(selected, {s.x() + 1, s.y() + 2}), 0.70, 0.83, 1.0, 0.1));  // pale blue under "Sunset"
    EXPECT_TRUE(near(at(selected, {c.x(), 10}), 0, 0, 0));  // the status bar's black band
    std::vector<gfx::Bitmap> both;
    both.push_back(std::move(caret));
    both.push_back(std::move(selected));
    keep(sideBySide(both), "share-title-editing.png");
}

}  // namespace
