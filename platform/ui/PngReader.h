#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// Decodes PNG bytes in memory to 8-bit RGBA (straight alpha, sRGB) under fixed limits, so that a
// file of a few bytes costs a few kilobytes whatever it claims:
// - every chunk must lie inside the data (a chunk claiming more is refused before libpng sizes
//   a buffer for it);
// - the declared picture must fit the pixel budget and be reachable from the image data it has
//   (deflate expands at most about 1032 times);
// - ancillary chunks other than transparency and colour space are skipped unread (text,
//   profiles, unknown chunks), and libpng's own chunk, cache and size limits are set.
class PngReader {
public:
    // Largest ancillary chunk libpng may keep in memory.
    static constexpr std::size_t kMaxChunkBytes = 1 << 20;
    // Upper bound of deflate's expansion (258 bytes from 2 bits), with room for zlib's framing.
    static constexpr std::uint64_t kMaxInflateRatio = 1032;

    // Asked once, after the header passed the limits, for `height` rows of `width` * 4 bytes
    // `stride` apart; nullptr refuses ("out of memory").
    using Allocate = std::function<std::uint8_t*(int width, int height, std::size_t* stride)>;

    // True when every row was written; false with the reason (nothing allocated is kept by the
    // reader; what `allocate` gave belongs to the caller either way).
    static bool read(const std::uint8_t* data, std::size_t size, int maxSide, std::int64_t maxPixels,
                     const Allocate& allocate, std::string* error);
};

}  // namespace ui
