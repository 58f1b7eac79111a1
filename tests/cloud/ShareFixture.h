#pragma once
// Shared set-up of the share screen tests: opens either screen through the container on a
// screen of a given size, and finds the screen's controls.
#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "host/HXSipadNavigationViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/cloud/CloudFixture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sharetest {

// A frame equal to the worked numbers, with what it is in the failure message.
inline void expectRect(const ui::Rect& actual, const ui::Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

// A solid image of w x h points (scale 1).
inline std::shared_ptr<ui::Image> solidImage(int w, int h, std::uint32_t rgba = 0xFF3366CC) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, rgba);
    return ui::Image::fromPixels(pixels.data(), w, h, ui::Image::PixelFormat::RGBA);
}

class ShareFixture : public cloudtest::CloudFixture {
protected:
    void SetUp() override {
        cloudtest::CloudFixture::SetUp();
        clip = host->recording();
        game = gameWindow(0);
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlertViews()) a->dismissWithClickedButtonIndex(0, false);
        // Only a window this test opened: hide also runs whatever handler an earlier test stored.
        if (container()->window()) container()->hide();
        game.reset();
        cloudtest::CloudFixture::TearDown();
    }

    std::shared_ptr<HXCLandScapeShareViewController> openLandscape(
        std::optional<std::string> title = "Boss fight", ui::Size screen = {568, 320}) {
        ui::Screen::mainScreen().setBounds({0, 0, screen.width, screen.height});
        app().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);
        container()->openByTitle(std::move(title), clip, [count = results] { ++*count; });
        settle();
        return std::dynamic_pointer_cast<HXCLandScapeShareViewController>(
            container()->window()->rootViewController());
    }

    std::shared_ptr<HXSPortraiShareViewController> openPortrait(
        std::optional<std::string> title = "Boss fight", ui::Size screen = {320, 568}) {
        ui::Screen::mainScreen().setBounds({0, 0, screen.width, screen.height});
        app().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
        container()->openByTitle(std::move(title), clip, [count = results] { ++*count; });
        settle();
        auto nav = std::dynamic_pointer_cast<HXSipadNavigationViewController>(
            container()->window()->rootViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<HXSPortraiShareViewController>(nav->viewControllers()[0]);
    }

    static std::shared_ptr<HXCMainContainer> container() { return HXCMainContainer::sharedMainContainer(); }
    static double windowLevel() {
        auto w = container()->window();
        return w ? w->windowLevel() : -100;
    }
    static std::shared_ptr<ui::AlertView> topAlert() {
        auto alerts = ui::AlertView::visibleAlertViews();
        return alerts.empty() ? nullptr : alerts.back();
    }
    static void tap(const std::shared_ptr<ui::Button>& b) {
        b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    static std::string title(const std::shared_ptr<HXProgressButton>& b) {
        return b->titleForState(ui::ControlStateNormal);
    }

    std::shared_ptr<testhost::ScriptedRecording> clip;
    std::shared_ptr<ui::Window> game;
    // Shared with the close handlers, which the process-wide container keeps after a test.
    std::shared_ptr<int> results = std::make_shared<int>(0);
};

}  // namespace sharetest
