#pragma once
#include <cstdint>

namespace ui {

// Red, green, blue and alpha as fractions 0..1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;

    static constexpr Color rgba(double r, double g, double b, double a) { return {r, g, b, a}; }
    static constexpr Color colorWithWhite(double w, double a) { return {w, w, w, a}; }
    static constexpr Color blackColor() { return {0, 0, 0, 1}; }
    static constexpr Color whiteColor() { return {1, 1, 1, 1}; }
    static constexpr Color clearColor() { return {0, 0, 0, 0}; }
    static constexpr Color redColor() { return {1, 0, 0, 1}; }
    static constexpr Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr Color greenColor() { return {0, 1, 0, 1}; }
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    // 0xAARRGGBB, each channel rounded to the nearest 8-bit value.
    std::uint32_t argb() const;
    bool operator==(const Color&) const = default;
};

}  // namespace ui
