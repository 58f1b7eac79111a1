#pragma once
// The timeline and bar tests run on the scriptable test host. Its context serves plain images of
// known sizes here (so the worked numbers hold) and a marked text for each key the bars look up.
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bars {

// A plain image of `points`, drawn at double density.
inline std::shared_ptr<ui::Image> plainImage(ui::Size points, std::uint32_t argb = 0xFF808080) {
    int w = static_cast<int>(points.width * 2), h = static_cast<int>(points.height * 2);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, argb);
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::ARGB32Premultiplied, 2);
}

// A visible window for real touches, and the bars' images and texts.
class BarsTest : public testhost::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        auto& context = host->context();
        struct Named {
            const char* name;
            ui::Size size;
        } images[] = {
            {"MediaPlayer/SliderIcon@2x.png", {10, 30}},   {"MediaPlayer/BackIcon@2x.png", {12, 20}},
            {"Editor/TrimBar@2x.png", {40, 30}},           {"Editor/GreenTrimBar@2x.png", {40, 30}},
            {"Editor/VideoCommentIcon@2x.png", {30, 30}},  {"Editor/AudioCommentIcon@2x.png", {30, 30}},
        };
        for (const auto& i : images) context.setImage(i.name, plainImage(i.size));
        for (const char* key : {"BUTTON_BACK", "BUTTON_OK", "BUTTON_COMMENT_VIDEO", "BUTTON_COMMENT_AUDIO"})
            context.setString(key, std::string("text:") + key);
        window = ui::Window::initWithFrame({0, 0, 600, 400});
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->setHidden(true);
        window.reset();
        HostTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
};

inline void expectRect(const ui::Rect& actual, const ui::Rect& expected, double tol = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tol);
    EXPECT_NEAR(actual.y(), expected.y(), tol);
    EXPECT_NEAR(actual.width(), expected.width(), tol);
    EXPECT_NEAR(actual.height(), expected.height(), tol);
}

}  // namespace bars
