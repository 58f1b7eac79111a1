#pragma once
#include "platform/ui/Color.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace gfx {

// An ARGB32 (premultiplied) pixel buffer that the renderer draws into. Movable, not copyable.
class Bitmap {
public:
    Bitmap() = default;
    // Cleared to transparent. An empty or oversized request gives an empty bitmap.
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(Bitmap&& o) noexcept;
    Bitmap& operator=(Bitmap&& o) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool isEmpty() const { return surface_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const;
    const std::uint8_t* data() const;

    // Premultiplied 0xAARRGGBB at a pixel; 0 outside.
    std::uint32_t pixel(int x, int y) const;
    // The same pixel with alpha divided out.
    ui::Color color(int x, int y) const;

    cairo_surface_t* cairoSurface() const { return surface_; }

    // PNG (RGBA, straight alpha). Writes beside the target and renames, so a reader never sees a
    // half-written file. On failure returns false and, if given, fills `error`.
    bool writePng(const std::string& path, std::string* error = nullptr) const;

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace gfx
