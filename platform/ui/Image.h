#pragma once
#include "platform/ui/Geometry.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

// An immutable bitmap with a scale: its size in points is its pixel size divided by the scale.
// Pixels are held as a Cairo ARGB32 (premultiplied, native-endian) image surface, so drawing
// never converts. Safe to create and read on any thread; nothing in it changes after creation.
class Image : public std::enable_shared_from_this<Image> {
public:
    enum class PixelFormat {
        ARGB32Premultiplied,  // native-endian 32-bit words, alpha in the top byte (Cairo's)
        RGBA,                 // bytes R, G, B, A in memory, straight (not premultiplied) alpha
    };

    // Limits checked from the file header before any pixel memory is allocated.
    static constexpr int kMaxSide = 32767;
    static constexpr std::int64_t kMaxPixels = 100'000'000;
    // A progressive JPEG's decoding work: its scans times its pixels. A 100-megapixel photo's
    // usual ten scans fit, and a 12-megapixel one may have a hundred; a small file claiming
    // 8192x8192 and many scans stops at its 23rd instead of spending seconds on each of 200.
    static constexpr std::uint64_t kMaxJpegScanPixels = 1'500'000'000;

    // PNG or JPEG (told by content, not by extension). A name ending in "@2x" before its extension
    // gets scale 2. None, with one log line, for a missing, corrupt, truncated or oversized file.
    // A file refused for its contents is remembered (by path and contents): asked for again
    // unchanged, it is refused at once, without decoding or another line.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // The bytes of the file at `path`, already read (by a reader with limits of its own), with
    // the same memory of refusals; `scale` as given.
    static std::shared_ptr<Image> imageWithFileBytes(const std::string& path, const std::string& bytes, double scale);
    // The same decoder on bytes in memory (fuzzing, downloads).
    static std::shared_ptr<Image> imageWithData(const std::uint8_t* data, std::size_t size,
                                                double scale = 1.0);
    // A copy of a pixel buffer (decoded video frames). stride 0 means tightly packed rows.
    // None for an empty or oversized buffer.
    static std::shared_ptr<Image> fromPixels(const void* pixels, int pixelWidth, int pixelHeight,
                                             PixelFormat format, double scale = 1.0,
                                             std::size_t stride = 0);
    // A new image whose pixels `fill` writes in place, before anyone else can see them: it gets
    // the first row and the row stride in bytes (rows of ARGB32Premultiplied words, contents
    // undefined) and returns whether it wrote every pixel. Saves a copy for producers such as
    // video converters. None for an empty or oversized size, or when fill returns false.
    static std::shared_ptr<Image> filledBy(
        int pixelWidth, int pixelHeight,
        const std::function<bool(std::uint8_t* pixels, std::size_t stride)>& fill,
        double scale = 1.0);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const;  // points
    double scale() const { return scale_; }
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }

    // Stretch caps in points; 0 means that direction scales as a whole. A positive cap leaves a
    // one-point strip after it that is stretched, and keeps the ends as they are.
    double leftCapWidth() const { return leftCap_; }
    double topCapHeight() const { return topCap_; }
    bool isStretchable() const { return leftCap_ > 0 || topCap_ > 0; }
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(double leftCapWidth,
                                                            double topCapHeight) const;

    // A copy resampled to `points` (at this image's scale) with an area-averaging filter; none for
    // an empty or oversized target.
    std::shared_ptr<Image> scaledToSize(Size points) const;
    // A copy of the part inside `points` (clamped to the image); none if nothing is left.
    std::shared_ptr<Image> croppedToRect(Rect points) const;

    // Borrowed; lives as long as the image. Read-only: never draw into it.
    cairo_surface_t* cairoSurface() const { return surface_; }
    // Premultiplied 0xAARRGGBB at a pixel (0 outside).
    std::uint32_t pixelAt(int x, int y) const;

private:
    Image(cairo_surface_t* surface, double scale);
    static std::shared_ptr<Image> adopt(cairo_surface_t* surface, double scale);

    cairo_surface_t* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    double scale_ = 1.0;
    double leftCap_ = 0, topCap_ = 0;
};

}  // namespace ui
