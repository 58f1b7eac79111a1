#pragma once
#include "platform/foundation/RunLoop.h"
#include "platform/render/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace ui {
inline std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}
}  // namespace ui

// Manual time, a fresh application and the default 568 x 320 screen for every test.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main().useManualClock();
        ui::Application::sharedApplication().reset();
        ui::Screen::mainScreen().reset();
    }
    void TearDown() override {
        ui::Application::sharedApplication().reset();
        fnd::RunLoop::main().useManualClock();
    }

    // The colour at a point (the centre of the pixel that holds it at the bitmap's scale).
    static ui::Color at(const gfx::Bitmap& b, double x, double y, double scale = 2) {
        return b.color(int(std::floor(x * scale)), int(std::floor(y * scale)));
    }
    static ::testing::AssertionResult near(const ui::Color& got, const ui::Color& want,
                                           double tol = 0.03) {
        if (std::abs(got.red - want.red) <= tol && std::abs(got.green - want.green) <= tol &&
            std::abs(got.blue - want.blue) <= tol && std::abs(got.alpha - want.alpha) <= tol)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << got << ", want " << want;
    }
    // Writes the bitmap where a person can look at it after a run.
    static std::string snapshot(const gfx::Bitmap& b, const std::string& name) {
        std::string dir = ::testing::TempDir();
        std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
        std::string error;
        EXPECT_TRUE(b.writePng(path, &error)) << error;
        return path;
    }
};
