/*
 * Paints a frame of four solid rectangles and answers which colour a given pixel of it should
 * have. Drawing and expectation read the same block table in the same order, so a later block
 * covers an earlier one in both.
 */
#include "tests/gl/GlScene.h"

#include <cmath>

namespace gltest {

namespace {

struct Block {
    int x, y, w, h;
    Rgb color;
};

Block blocks(int width, int height, int i) {
    switch (i) {
        case 0: return {0, 0, width, height, GlScene::kBackground};
        case 1: return {0, 0, width / 4, height / 4, GlScene::kRed};
        // At 64 x 36 this is 16 x 9 pixels starting at (48, 27).
        case 2: return {width - width / 4, height - height / 4, width / 4, height / 4, GlScene::kGreen};
        default: return {5, height - 6, 1, 1, GlScene::kWhite};
    }
}

// Undoes the sRGB encoding GL applies on writing, so that the stored byte comes out again: 10
// gives 0.0392, which is on the straight part, and becomes 0.00304.
float linear(int stored) {
    const double c = stored / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

}  // namespace

void GlScene::draw(sdk::HeadlessGl& gl, bool srgb) {
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 4; ++i) {
        const Block b = blocks(gl.width(), gl.height(), i);
        // GL counts rows from the bottom.
        glScissor(b.x, gl.height() - b.y - b.h, b.w, b.h);
        if (srgb) glClearColor(linear(b.color[0]), linear(b.color[1]), linear(b.color[2]), 1);
        else glClearColor(b.color[0] / 255.0f, b.color[1] / 255.0f, b.color[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // A game that lights in linear values keeps the encoding on through its swap.
    glDisable(GL_SCISSOR_TEST);
}

Rgb GlScene::expected(int width, int height, int x, int y) {
    Rgb c{};
    for (int i = 0; i < 4; ++i) {
        const Block b = blocks(width, height, i);
        // No early exit: the last block that contains the pixel wins, as in the drawing.
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) c = b.color;
    }
    return c;
}

}  // namespace gltest
