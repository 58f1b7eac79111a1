/*
 * Owns one Cairo image surface and reads pixels back from it. Surface and size change together:
 * both are set, or the surface is null and the size zero, and the readers test for that before
 * touching memory.
 */
#include "platform/render/Bitmap.h"

#include "platform/render/PngWriter.h"

#include <algorithm>
#include <utility>

namespace gfx {

Bitmap::Bitmap(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // checked before the size is recorded.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    surface_ = s;
    width_ = width;
    height_ = height;
}

Bitmap::~Bitmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

Bitmap::Bitmap(Bitmap&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)) {}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
    if (this != &o) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(o.surface_, nullptr);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
    }
    return *this;
}

int Bitmap::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

const std::uint8_t* Bitmap::data() const {
    if (!surface_) return nullptr;
    // Cairo may hold drawing back; the flush completes it before the bytes are read directly.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

std::uint32_t Bitmap::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return reinterpret_cast<const std::uint32_t*>(data() + std::size_t(y) * stride())[x];
}

ui::Color Bitmap::color(int x, int y) const {
    std::uint32_t p = pixel(x, y);
    double a = (p >> 24) / 255.0;
    if (a <= 0) return ui::Color::clearColor();
    // For 0x80400000 alpha is 128/255 and red is 64/255, so dividing gives 0.5. The cap catches
    // channels that exceed their alpha.
    auto ch = [&](int shift) { return std::min(1.0, ((p >> shift) & 0xff) / 255.0 / a); };
    return {ch(16), ch(8), ch(0), a};
}

bool Bitmap::writePng(const std::string& path, std::string* error) const {
    return PngWriter::write(*this, path, error);
}

}  // namespace gfx
