// The status bar the renderer draws over the screens: its band in the style asked for, the time
// in its middle, and nothing while the application hides it.
#include "RenderFixture.h"
#include "platform/ui/Window.h"

namespace {

class StatusBar : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        window = ui::Window::initWithFrame({0, 0, 568, 320});
        window->setBackgroundColor(ui::Color::redColor());
        window->makeKeyAndVisible();
        renderer.setDrawsStatusBar(true);
        renderer.setStatusBarTimeText([] { return std::string("09:41"); });
    }
    // The share of pixels in the band's middle that are close to `ink`.
    static double inkShare(const gfx::Bitmap& b, const ui::Color& ink) {
        int hits = 0, all = 0;
        for (double x = 264; x < 304; x += 0.5)
            for (double y = 5; y < 15; y += 0.5, ++all) hits += near(at(b, x, y), ink, 0.3) ? 1 : 0;
        return double(hits) / all;
    }
    gfx::Renderer renderer;
    std::shared_ptr<ui::Window> window;
};

TEST_F(StatusBar, DrawsTheBandInTheAskedStyleWithTheTimeUnlessHidden) {
    struct Case {
        ui::StatusBarStyle style;
        ui::Color band, ink;
    };
    const Case cases[] = {
        {ui::StatusBarStyle::LightContent, ui::Color::blackColor(), ui::Color::whiteColor()},
        {ui::StatusBarStyle::Default, ui::Color::redColor(), ui::Color::blackColor()},  // see-through
    };
    auto& app = ui::Application::sharedApplication();
    for (const auto& c : cases) {
        app.setStatusBarStyle(c.style);
        const gfx::Bitmap b = renderer.renderApplication(app);
        EXPECT_TRUE(near(at(b, 4, 10), c.band)) << at(b, 4, 10);
        EXPECT_TRUE(near(at(b, 564, 18), c.band));
        EXPECT_TRUE(near(at(b, 4, 22), ui::Color::redColor()));  // the screen below the band
        EXPECT_GT(inkShare(b, c.ink), 0.05);  // the time is written there
    }
    // Rotated, the band spans the portrait width; hidden, the screen shows through.
    app.setStatusBarStyle(ui::StatusBarStyle::LightContent);
    app.rotateToInterfaceOrientation(ui::InterfaceOrientationPortrait, 0);
    EXPECT_TRUE(near(at(renderer.renderApplication(app), 316, 10), ui::Color::blackColor()));
    app.setStatusBarHidden(true);
    EXPECT_TRUE(near(at(renderer.renderApplication(app), 4, 10), ui::Color::redColor()));
    // A renderer that is not asked for it draws only the views.
    gfx::Renderer plain;
    app.setStatusBarHidden(false);
    EXPECT_TRUE(near(at(plain.renderApplication(app), 4, 10), ui::Color::redColor()));
}

}  // namespace
