/*
 * Renders a frame in three layers, sky, balls and score, where the order alone decides what covers
 * what because depth testing and blending are off. The vertex shaders compute their corners from
 * gl_VertexID, so there are no vertex buffers, only an empty vertex array that the core profile
 * requires to be bound. The score texture is kept between frames and refilled when the number
 * differs from the one last drawn.
 */
#include "GameView.h"

#include "sdk/gl/GlProgram.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr const char* kQuad = R"(#version 330 core
out vec2 uv;
uniform vec4 rect;  // x, y, width, height in clip space
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = p;
    gl_Position = vec4(rect.xy + p * rect.zw, 0.0, 1.0);
}
)";
constexpr const char* kSky = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform float time;
void main() {
    vec3 top = vec3(0.05, 0.08, 0.25), bottom = vec3(0.35, 0.15, 0.45);
    float band = 0.03 * sin(uv.x * 12.0 + time);
    color = vec4(mix(bottom, top, clamp(uv.y + band, 0.0, 1.0)), 1.0);
}
)";
// Pixel y grows downwards and clip y upwards, hence the flip: at height 640, y = 0 maps to 1 and y
// = 640 to -1. The array size of 32 must agree with the limit in draw.
constexpr const char* kBallVertex = R"(#version 330 core
out vec2 uv;
out vec3 tint;
uniform vec4 balls[32];   // centre x, y and radius in pixels, unused
uniform vec3 colors[32];
uniform vec2 size;        // the drawable in pixels
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec4 b = balls[gl_InstanceID];
    vec2 px = b.xy + p * b.z;
    uv = p;
    tint = colors[gl_InstanceID];
    gl_Position = vec4(px.x / size.x * 2.0 - 1.0, 1.0 - px.y / size.y * 2.0, 0.0, 1.0);
}
)";
// Fragments outside the unit circle are dropped, and the rest are lit as the front of a sphere,
// with z taken from the distance to the centre. The light comes from the upper left; the middle of
// a disc gets about 0.90 of its tint.
constexpr const char* kBallFragment = R"(#version 330 core
in vec2 uv;
in vec3 tint;
out vec4 color;
void main() {
    float d = length(uv);
    if (d > 1.0) discard;
    float light = 0.55 + 0.45 * dot(normalize(vec3(uv, sqrt(max(0.0, 1.0 - d * d)))), normalize(vec3(-0.4, 0.5, 0.8)));
    color = vec4(tint * light, 1.0);
}
)";
// The first row uploaded is the top of the digits but lies at v = 0, so v is flipped. Discarding
// clear texels stands in for blending.
constexpr const char* kText = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D glyphs;
void main() {
    color = texture(glyphs, vec2(uv.x, 1.0 - uv.y));
    if (color.a < 0.5) discard;
}
)";

// Digits 0-9, 3 x 5 pixels each, one row per 3 bits.
constexpr std::array<std::array<int, 5>, 10> kDigits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

}  // namespace

std::unique_ptr<GameView> GameView::create(std::string* error) {
    std::unique_ptr<GameView> v(new GameView());
    v->sky_ = sdk::GlProgram::build(kQuad, kSky, error);
    v->balls_ = sdk::GlProgram::build(kBallVertex, kBallFragment, error);
    v->text_ = sdk::GlProgram::build(kQuad, kText, error);
    // Returning here destroys the partly built view; the destructor copes because the GL delete
    // calls ignore 0.
    if (!v->sky_ || !v->balls_ || !v->text_) return nullptr;
    glGenVertexArrays(1, &v->vao_);
    glGenTextures(1, &v->scoreTexture_);
    return v;
}

// Needs the context current, so the view has to go before the context is deleted.
GameView::~GameView() {
    glDeleteProgram(sky_);
    glDeleteProgram(balls_);
    glDeleteProgram(text_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteTextures(1, &scoreTexture_);
}

void GameView::draw(const GlGame& game, int width, int height, double time) {
    // Set on every frame, since other drawing shares this context and may leave different state
    // behind.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(vao_);
    glUseProgram(sky_);
    glUniform4f(glGetUniformLocation(sky_, "rect"), -1, -1, 2, 2);
    glUniform1f(glGetUniformLocation(sky_, "time"), static_cast<float>(time));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    std::vector<float> balls, colors;
    // Four floats per ball to match the shader's vec4. The radius scales with the height alone, so
    // the discs stay round at any aspect ratio.
    for (const auto& b : game.balls()) {
        // The world's pixels onto the drawable's.
        balls.insert(balls.end(), {b.x * width / game.width(), b.y * height / game.height(),
                                   b.radius * height / game.height(), 0});
        colors.insert(colors.end(), b.color.begin(), b.color.end());
    }
    // Balls beyond the shader's 32 are not drawn.
    const auto count = static_cast<GLsizei>(std::min<std::size_t>(32, game.balls().size()));
    glUseProgram(balls_);
    glUniform4fv(glGetUniformLocation(balls_, "balls"), count, balls.data());
    glUniform3fv(glGetUniformLocation(balls_, "colors"), count, colors.data());
    glUniform2f(glGetUniformLocation(balls_, "size"), static_cast<float>(width), static_cast<float>(height));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);

    drawScore(game.score(), width, height);
}

void GameView::drawScore(int score, int width, int height) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scoreTexture_);
    // shownScore_ starts at -1, so a score of 0 is uploaded on the first frame.
    if (score != shownScore_) {
        // The score's digits into a texture, a pixel gap between them, white on clear.
        const std::string digits = std::to_string(score);
        // Three columns and a gap per digit, without the last gap: "120" is 11 wide.
        scoreW_ = static_cast<int>(digits.size()) * 4 - 1;
        scoreH_ = 5;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scoreW_) * scoreH_, 0);
        // The lookup relies on a score that is not negative, as a minus sign has no entry. 4 >> x
        // tests the leftmost column first.
        for (std::size_t i = 0; i < digits.size(); ++i)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x)
                    if (kDigits[digits[i] - '0'][y] & (4 >> x))
                        pixels[static_cast<std::size_t>(y) * scoreW_ + i * 4 + x] = 0xFFFFFFFFu;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scoreW_, scoreH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        shownScore_ = score;
    }
    // At the top left, each font pixel a fortieth of the height.
    const float px = height / 40.0f;
    // At 1136 x 640 a font pixel is 16, so "120" is 176 x 80 pixels, or about 0.31 x 0.25 in clip
    // space.
    const float w = scoreW_ * px / width * 2, h = scoreH_ * px / height * 2;
    glUseProgram(text_);
    glUniform1i(glGetUniformLocation(text_, "glyphs"), 0);
    // One font pixel of margin; h is subtracted because rect starts at the bottom edge.
    glUniform4f(glGetUniformLocation(text_, "rect"), -1 + 2 * px / width, 1 - 2 * px / height - h, w, h);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
