#include "sdk/capture/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The same sums in 16-bit lanes, 1/256 of a level each: a channel shifted up multiplied by its
// coefficient in 1/65536 keeps the high half. Coefficients of luma, then of Cb and Cr by size.
constexpr short kKyr = 16829, kKyg = static_cast<short>(33039), kKyb = 6416;
constexpr short kKur = 9714, kKug = 19070, kKub = 28784;
constexpr short kKvr = 28784, kKvg = 24103, kKvb = 4681;

// Eight pixels as three lanes of 16 bits, the channel at byte offset `off` of each pixel.
template <int R, int G, int B>
inline void planar(const std::uint8_t* p, __m128i* r, __m128i* g, __m128i* b) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i m = _mm_set1_epi32(0xff);
    auto channel = [&](int off) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(v0, _mm_cvtsi32_si128(8 * off)), m),
                               _mm_and_si128(_mm_srl_epi32(v1, _mm_cvtsi32_si128(8 * off)), m));
    };
    *r = channel(R);
    *g = channel(G);
    *b = channel(B);
}

inline __m128i term(__m128i x, int shift, short k) {
    return _mm_mulhi_epu16(_mm_slli_epi16(x, shift), _mm_set1_epi16(k));
}

inline __m128i lumaOf(__m128i r, __m128i g, __m128i b) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(term(r, 8, kKyr), term(g, 8, kKyg)), term(b, 8, kKyb));
    return _mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8), _mm_set1_epi16(16));
}

// Sums of horizontal pairs of two rows' eight lanes: four, in the low 16 bits of 32-bit lanes.
inline __m128i pairs(__m128i a, __m128i b) {
    const __m128i v = _mm_add_epi16(a, b);
    return _mm_and_si128(_mm_add_epi16(v, _mm_srli_epi32(v, 16)), _mm_set1_epi32(0xffff));
}

inline __m128i chroma(__m128i pos, __m128i neg1, __m128i neg2) {
    const __m128i d = _mm_sub_epi16(pos, _mm_add_epi16(neg1, neg2));
    return _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(128)), 8), _mm_set1_epi16(128));
}

// Sixteen pixels of two rows: sixteen luma samples a row, eight of each chroma.
template <int R, int G, int B>
inline void sixteen(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* ya, std::uint8_t* yb, std::uint8_t* u,
                    std::uint8_t* v) {
    __m128i r[4], g[4], bl[4];
    planar<R, G, B>(a, &r[0], &g[0], &bl[0]);
    planar<R, G, B>(a + 32, &r[1], &g[1], &bl[1]);
    planar<R, G, B>(b, &r[2], &g[2], &bl[2]);
    planar<R, G, B>(b + 32, &r[3], &g[3], &bl[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ya), _mm_packus_epi16(lumaOf(r[0], g[0], bl[0]), lumaOf(r[1], g[1], bl[1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(yb), _mm_packus_epi16(lumaOf(r[2], g[2], bl[2]), lumaOf(r[3], g[3], bl[3])));
    const __m128i sr = _mm_packs_epi32(pairs(r[0], r[2]), pairs(r[1], r[3]));
    const __m128i sg = _mm_packs_epi32(pairs(g[0], g[2]), pairs(g[1], g[3]));
    const __m128i sb = _mm_packs_epi32(pairs(bl[0], bl[2]), pairs(bl[1], bl[3]));
    const __m128i cu = chroma(term(sb, 6, kKub), term(sr, 6, kKur), term(sg, 6, kKug));
    const __m128i cv = chroma(term(sr, 6, kKvr), term(sg, 6, kKvg), term(sb, 6, kKvb));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), _mm_packus_epi16(cu, cu));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_packus_epi16(cv, cv));
}
#endif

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
        int x = 0;
#if defined(__SSE2__)
        for (; x + 8 <= cw; x += 8) sixteen<R, G, B>(a + 8 * x, b + 8 * x, ya + 2 * x, yb + 2 * x, u + x, v + x);
#endif
        for (; x < cw; ++x) {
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
