/*
 * Paints the visible windows into a bitmap on the CPU, brings one texture up to date with it and
 * blends that texture over the given framebuffer as a single quad. draw() is the whole path: it
 * paints with cairo, opens a GlSavedState scope, calls upload() and issues the draw. The previous
 * frame's bitmap stays in shown_ for upload() to compare with, so shown_ has to match the texture
 * whenever upload() starts. create() makes the program and the vertex array, while the texture
 * waits for the first upload.
 */
#include "sdk/gl/GlOverlay.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/gl/GlProgram.h"
#include "sdk/gl/GlSavedState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdk {

namespace {

// A triangle strip over the viewport; the bitmap's top row at the top.
constexpr const char* kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = vec2(p.x, 1.0 - p.y);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// The renderer's pixels are premultiplied.
constexpr const char* kFragment = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D overlay;
void main() { color = texture(overlay, uv); }
)";

constexpr int kBand = 16;  // rows compared and uploaded together

}  // namespace

std::unique_ptr<GlOverlay> GlOverlay::create(std::string* error) {
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    // A context too old to know this query leaves major at 0 and fails here. Only the major number
    // is tested: a 3.x context that cannot take version 330 shaders is turned away by build()
    // below, with the compiler's words in error.
    if (major < 3) {
        if (error) *error = "the overlay needs a GL 3.3 context";
        return nullptr;
    }
    std::unique_ptr<GlOverlay> o(new GlOverlay());
    o->program_ = GlProgram::build(kVertex, kFragment, error);
    if (!o->program_) return nullptr;
    o->samplerAt_ = glGetUniformLocation(o->program_, "overlay");
    // The strip has no attributes, but a core profile still refuses to draw without a vertex array
    // bound.
    glGenVertexArrays(1, &o->vao_);
    return o;
}

GlOverlay::~GlOverlay() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool GlOverlay::isShowing() { return !ui::Application::sharedApplication().visibleWindows().empty(); }

void GlOverlay::draw(int width, int height, GLuint framebuffer) {
    const auto windows = ui::Application::sharedApplication().visibleWindows();
    if (windows.empty() || width <= 0 || height <= 0) return;
    // The screen in points at the renderer's scale, over transparency: the game shows through
    // wherever no window draws.
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    const double scale = ui::Screen::mainScreen().scale();
    if (!renderer_ || renderer_->scale() != scale) renderer_ = std::make_unique<gfx::Renderer>(scale);
    // Points become pixels, rounded to the nearest: 853 points at a scale of 1.25 are 1066.25, so
    // 1066. The result need not equal `width` x `height`; the quad stretches it over the viewport
    // with linear filtering.
    gfx::Bitmap bitmap(static_cast<int>(std::lround(screen.width() * scale)),
                       static_cast<int>(std::lround(screen.height() * scale)));
    if (bitmap.isEmpty()) return;
    {
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, scale, scale);
        for (const auto& w : windows) renderer_->drawView(cr, *w);
        cairo_destroy(cr);
        // Cairo has to finish its pending drawing before upload() reads the pixels straight from
        // memory.
        cairo_surface_flush(bitmap.cairoSurface());
    }

    // Taken before upload(), which already changes the unpack state and the texture binding; its
    // destructor puts everything back when draw() returns.
    GlSavedState saved;
    upload(bitmap);
    // Only after upload(), which still needs the older frame in shown_ to find what changed.
    shown_ = std::move(bitmap);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    // The bitmap's values are sRGB-encoded already: stored as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // The game may have left any of these on, and each could cut away part of the quad or all of
    // it.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // With premultiplied pixels the source is added as it is: half-transparent white is stored as
    // 0.5, and over a game value of 0.2 it gives 0.5 + 0.2 * 0.5 = 0.6. An alpha of 0 leaves the
    // game's pixel alone.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform1i(samplerAt_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBindVertexArray(vao_);
    // Vertex numbers 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), two triangles that
    // cover the viewport without a vertex buffer.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++stats_.frames;
}

void GlOverlay::upload(const gfx::Bitmap& bitmap) {
    const int w = bitmap.width(), h = bitmap.height(), stride = bitmap.stride();
    glActiveTexture(GL_TEXTURE0);
    // With an unpack buffer bound, GL would take the bitmap's pointer for an offset into that
    // buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels and the stride is in bytes, four to a pixel; this steps
    // over padding at the end of a row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    stats_.lastPixelsUploaded = 0;
    const bool fresh = !texture_ || texW_ != w || texH_ != h || shown_.isEmpty();
    if (fresh) {
        if (!texture_) glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        // Native-endian ARGB words are B, G, R, A bytes on this machine's order.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bitmap.data());
        texW_ = w;
        texH_ = h;
        ++stats_.uploads;
        stats_.lastPixelsUploaded = static_cast<std::int64_t>(w) * h;
    } else {
        glBindTexture(GL_TEXTURE_2D, texture_);
        const std::uint8_t* now = bitmap.data();
        const std::uint8_t* was = shown_.data();
        for (int top = 0; top < h; top += kBand) {
            const int rows = std::min(kBand, h - top);
            // An empty span: a band in which no row differs keeps hi below lo and is skipped.
            int lo = w, hi = -1;
            for (int y = top; y < top + rows; ++y) {
                // One stride serves both bitmaps, which relies on bitmaps of equal width having
                // equal strides.
                const auto* a = reinterpret_cast<const std::uint32_t*>(now + static_cast<std::size_t>(y) * stride);
                const auto* b = reinterpret_cast<const std::uint32_t*>(was + static_cast<std::size_t>(y) * stride);
                if (std::memcmp(a, b, static_cast<std::size_t>(w) * 4) == 0) continue;
                // The rows are known to differ, so both scans stop at a changed pixel without a
                // bounds check.
                int l = 0, r = w - 1;
                while (a[l] == b[l]) ++l;
                while (a[r] == b[r]) --r;
                // The span grows to hold every changed row of the band: rows changed at columns 2
                // to 5 and 4 to 9 give lo 2 and hi 9, so 8 columns are sent for the band's full
                // height.
                lo = std::min(lo, l);
                hi = std::max(hi, r);
            }
            if (hi < lo) continue;
            // The skips move GL's starting point inside the bitmap to the rectangle's corner, so
            // the call can pass the bitmap's first byte.
            glPixelStorei(GL_UNPACK_SKIP_ROWS, top);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, lo);
            glTexSubImage2D(GL_TEXTURE_2D, 0, lo, top, hi - lo + 1, rows, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                            bitmap.data());
            ++stats_.uploads;
            stats_.lastPixelsUploaded += static_cast<std::int64_t>(hi - lo + 1) * rows;
        }
    }
    stats_.pixelsUploaded += stats_.lastPixelsUploaded;
}

}  // namespace sdk
