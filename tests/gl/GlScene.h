#pragma once
// A small GL frame with known pixels for the GL tests: a background, a red block at the top
// left, a green one at the bottom right and one white pixel, cleared with scissors (so every
// sample of a multisampled drawable gets the same value), in top-down picture coordinates.
#include "sdk/gl/HeadlessGl.h"

#include <array>
#include <cstdint>

namespace gltest {

using Rgb = std::array<int, 3>;

struct GlScene {
    static constexpr Rgb kBackground{20, 40, 200}, kRed{250, 10, 10}, kGreen{10, 240, 30}, kWhite{255, 255, 255};
    // Draws the frame into `gl`'s framebuffer; with `srgb`, through the sRGB encoding (as a game
    // that lights in linear values does), so that the stored values are the ones above;
    // the encoding is left on, as such a game has it at its swap.
    static void draw(sdk::HeadlessGl& gl, bool srgb);
    // The colour drawn at picture pixel (x, y), top row 0.
    static Rgb expected(int width, int height, int x, int y);
};

}  // namespace gltest
