/*
 * Base for tests that need the application: it resets the shared run loop, notification centre and
 * application before and after each test, so no state carries over. A derived SetUp must call this
 * one first, because it creates the window that the test adds its views to.
 */
#pragma once
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

// Manual time, a clean application and one visible full-screen window.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main().useManualClock();
        fnd::NotificationCenter::defaultCenter().reset();
        ui::Application::sharedApplication().reset();
        window = ui::Window::initWithFrame({0, 0, 568, 320});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::Application::sharedApplication().reset();
        window.reset();
        fnd::RunLoop::main().useManualClock();
        fnd::NotificationCenter::defaultCenter().reset();
    }
    void advance(double s) { fnd::RunLoop::main().advance(s); }

    std::shared_ptr<ui::Window> window;
    ui::TouchInjector touches;
};

// Compares within a tiny tolerance, since frames may come out of floating-point arithmetic.
inline void expectRect(const ui::Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}
