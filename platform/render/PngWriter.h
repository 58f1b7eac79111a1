#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

class Bitmap;

// Encodes bitmaps as PNG (8-bit RGBA, straight alpha).
class PngWriter {
public:
    static bool write(const Bitmap& bitmap, const std::string& path, std::string* error = nullptr);
    // Empty on failure.
    static std::vector<std::uint8_t> encode(const Bitmap& bitmap);
};

}  // namespace gfx
