#include "sdk/capture/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <bit>

namespace sdk {

namespace {

// BT.601 video range in 15-bit fixed point: Y = 16 + (65.738 R + 129.057 G + 25.064 B) / 256.
constexpr int kYr = 8414, kYg = 16519, kYb = 3208;
constexpr int kUr = -4857, kUg = -9535, kUb = 14392;
constexpr int kVr = 14392, kVg = -12052, kVb = -2340;
constexpr int kYBias = (16 << 15) + (1 << 14);
// Chroma works on the sum of four pixels: two more bits.
constexpr int kCBias = (128 << 17) + (1 << 16);

inline std::uint8_t luma(const std::uint8_t* p, int r, int g, int b) {
    return static_cast<std::uint8_t>((kYr * p[r] + kYg * p[g] + kYb * p[b] + kYBias) >> 15);
}

// Channel byte offsets R, G, B as template arguments, so that the inner loops are plain.
template <int R, int G, int B>
void rows(const std::uint8_t* src, int stride, int w, int h, std::uint8_t* Y, int ys, std::uint8_t* U, int us,
          std::uint8_t* V, int vs) {
    const int cw = w / 2;
    for (int y = 0; y + 1 < h; y += 2) {
        const std::uint8_t* a = src + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* b = a + stride;
        std::uint8_t* ya = Y + static_cast<std::ptrdiff_t>(y) * ys;
        std::uint8_t* yb = ya + ys;
        std::uint8_t* u = U + static_cast<std::ptrdiff_t>(y / 2) * us;
        std::uint8_t* v = V + static_cast<std::ptrdiff_t>(y / 2) * vs;
        for (int x = 0; x < cw; ++x) {
            const std::uint8_t* p = a + 8 * x;
            const std::uint8_t* q = b + 8 * x;
            ya[2 * x] = luma(p, R, G, B);
            ya[2 * x + 1] = luma(p + 4, R, G, B);
            yb[2 * x] = luma(q, R, G, B);
            yb[2 * x + 1] = luma(q + 4, R, G, B);
            const int sr = p[R] + p[4 + R] + q[R] + q[4 + R];
            const int sg = p[G] + p[4 + G] + q[G] + q[4 + G];
            const int sb = p[B] + p[4 + B] + q[B] + q[4 + B];
            u[x] = static_cast<std::uint8_t>((kUr * sr + kUg * sg + kUb * sb + kCBias) >> 17);
            v[x] = static_cast<std::uint8_t>((kVr * sr + kVg * sg + kVb * sb + kCBias) >> 17);
        }
    }
}

}  // namespace

void PictureConverter::toI420(const std::uint8_t* pixels, int stride, int width, int height, bool rgba,
                              std::uint8_t* y, int yStride, std::uint8_t* u, int uStride, std::uint8_t* v,
                              int vStride) {
    // Native ARGB is B, G, R, A in memory on a little-endian machine.
    const bool bgra = !rgba && std::endian::native == std::endian::little;
    const bool argb = !rgba && !bgra;
    if (rgba) rows<0, 1, 2>(pixels, stride, width, height, y, yStride, u, uStride, v, vStride);
    else if (bgra) rows<2, 1, 0>(pixels, stride, width, height, y, yStride, u, uStride, v, vStride);
    else if (argb) rows<1, 2, 3>(pixels, stride, width, height, y, yStride, u, uStride, v, vStride);
}

bool PictureConverter::convert(const std::uint8_t* pixels, int stride, int width, int height, bool rgba,
                               AVFrame* yuv) {
    // The frame is even on both sides; a picture one pixel wider or taller loses that edge.
    if ((width & ~1) == yuv->width && (height & ~1) == yuv->height) {
        toI420(pixels, stride, yuv->width, yuv->height, rgba, yuv->data[0], yuv->linesize[0], yuv->data[1],
               yuv->linesize[1], yuv->data[2], yuv->linesize[2]);
        return true;
    }
    const AVPixelFormat format = rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB32;
    sws_.reset(sws_getCachedContext(sws_.release(), width, height, format, yuv->width, yuv->height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    const std::uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    sws_scale(sws_.get(), src, srcStride, 0, height, yuv->data, yuv->linesize);
    return true;
}

}  // namespace sdk
