#pragma once
#include "sdk/capture/AvOwned.h"

#include <cstdint>

namespace sdk {

// Turns 4-byte pixels (RGBA bytes, or the renderer's native-endian ARGB) into the encoder's
// yuv420p, BT.601 video range. A picture of the frame's size (the usual case) goes through a
// routine made for it, two rows at a time with each chroma sample the mean of its four pixels;
// a picture of another size is scaled to the frame's size by swscale. One thread at a time.
class PictureConverter {
public:
    PictureConverter() = default;
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Fills `yuv` (allocated, writable, yuv420p). False when swscale cannot convert.
    bool convert(const std::uint8_t* pixels, int stride, int width, int height, bool rgba, AVFrame* yuv);

    // The same-size routine on its own: rows [0, height) of the picture into the planes.
    static void toI420(const std::uint8_t* pixels, int stride, int width, int height, bool rgba, std::uint8_t* y,
                       int yStride, std::uint8_t* u, int uStride, std::uint8_t* v, int vStride);

private:
    SwsPtr sws_;
};

}  // namespace sdk
