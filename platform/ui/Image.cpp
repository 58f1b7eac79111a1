#include "platform/ui/Image.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/ui/PngReader.h"

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ui {

namespace {

// A PNG this large would already hold more than the pixel limit allows at any sane compression.
constexpr std::int64_t kMaxFileBytes = 512ll * 1024 * 1024;

bool sizeAllowed(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= Image::kMaxSide && h <= Image::kMaxSide &&
           w * h <= Image::kMaxPixels;
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name@2x.png" -> 2; anything else -> 1.
double scaleFromName(const std::string& path) {
    std::string name = baseName(path);
    auto dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

inline std::uint32_t premultiply(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    auto mul = [a](std::uint32_t c) {
        std::uint32_t t = c * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    if (a == 255) return 0xff000000u | r << 16 | g << 8 | b;
    return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

cairo_user_data_key_t kPixelsKey;

// An ARGB32 surface over memory of our own, left as it comes from the allocator: every caller
// writes each pixel, so clearing it first (as cairo_image_surface_create does) is wasted work.
// Rows start on 64-byte boundaries, which keeps vector converters on their fast paths. The
// block is over-allocated and aligned by hand: with aligned_alloc the thumbnail loop's peak
// memory grew by two frames (glibc's slack splitting left holes the next frame did not reuse).
cairo_surface_t* newSurface(int w, int h) {
    const std::size_t stride = (std::size_t(w) * 4 + 63) & ~std::size_t{63};
    void* block = std::malloc(stride * std::size_t(h) + 63);
    if (!block) return nullptr;
    auto* pixels = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<std::uintptr_t>(block) + 63) & ~std::uintptr_t{63});
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, int(stride));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kPixelsKey, block, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        std::free(block);
        return nullptr;
    }
    return s;
}

// ---- PNG -----------------------------------------------------------------------------------

struct Decoded {
    cairo_surface_t* surface = nullptr;
    std::string error;
};

Decoded decodePng(const std::uint8_t* data, std::size_t size) {
    Decoded out;
    cairo_surface_t* s = nullptr;
    // libpng writes straight RGBA bytes into the surface's rows; they become premultiplied
    // words in place.
    const bool ok = PngReader::read(
        data, size, Image::kMaxSide, Image::kMaxPixels,
        [&s](int w, int h, std::size_t* stride) -> std::uint8_t* {
            s = newSurface(w, h);
            if (!s) return nullptr;
            cairo_surface_flush(s);
            *stride = std::size_t(cairo_image_surface_get_stride(s));
            return cairo_image_surface_get_data(s);
        },
        &out.error);
    if (!ok) {
        if (s) cairo_surface_destroy(s);
        return out;
    }
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(s));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = dst + std::size_t(y) * stride;
        auto* row = reinterpret_cast<std::uint32_t*>(p);
        for (int x = 0; x < w; ++x, p += 4) row[x] = premultiply(p[0], p[1], p[2], p[3]);
    }
    cairo_surface_mark_dirty(s);
    out.surface = s;
    return out;
}

// ---- JPEG ----------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    err->mgr.format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Progressive files are a sequence of scans; real ones have about ten. Thousands of tiny
// repeated scans make every one of them redo the whole image (hours for 1 MB), so past this
// many the file is refused, as libjpeg's own scan-limit advice has it.
constexpr int kMaxScans = 200;

// libjpeg's own tables, row buffers and pools beside a multi-scan file's coefficients.
constexpr std::uint64_t kJpegWorkingBytes = 16u << 20;

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level >= 0) return;  // trace messages
    // Any warning means damaged data that libjpeg would paper over: a missing end (grey
    // padding), a corrupt progression, bad Huffman codes. We refuse the image instead.
    if (err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegCountScans(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (cinfo->input_scan_number > kMaxScans) {
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
    // Each scan walks the whole picture again, so the work is scans times pixels.
    const std::uint64_t work = std::uint64_t(cinfo->image_width) * cinfo->image_height *
                               std::uint64_t(std::max(cinfo->input_scan_number, 1));
    if (work > Image::kMaxJpegScanPixels) {
        std::snprintf(err->message, sizeof err->message, "%d scans of %ux%u pixels: more work than allowed",
                      cinfo->input_scan_number, cinfo->image_width, cinfo->image_height);
        std::longjmp(err->jump, 1);
    }
}

// Compressed data costs at least a bit or so per 8x8 block of each component; a file far
// smaller than its declared picture could be is a decompression bomb, not a photo. A flat
// picture of one colour still takes about 1/40 bit a pixel at high quality.
bool plausibleForSize(std::uint64_t width, std::uint64_t height, std::size_t bytes) {
    constexpr std::uint64_t kPixelsPerByte = 512;
    constexpr std::uint64_t kFreePixels = 1u << 20;  // small pictures pass whatever their size
    return width * height <= kFreePixels || width * height / kPixelsPerByte <= bytes;
}

// Plain C state only between setjmp and longjmp: no destructors are skipped.
bool decodeJpegInto(const std::uint8_t* data, std::size_t size, cairo_surface_t** surface,
                    char* message, std::size_t messageSize) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmitMessage;
    cairo_surface_t* volatile s = nullptr;
    if (setjmp(err.jump)) {
        if (err.truncated) std::snprintf(message, messageSize, "truncated JPEG");
        else std::snprintf(message, messageSize, "corrupt JPEG (%s)", err.message);
        jpeg_destroy_decompress(&cinfo);
        if (s) cairo_surface_destroy(s);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // No marker's contents are kept: APPn and COM are skipped unread (APP0 and APP14 keep the
    // few header bytes libjpeg itself reads).
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0);
    jpeg_save_markers(&cinfo, JPEG_COM, 0);
    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(message, messageSize, "JPEG too large (%ux%u)", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!plausibleForSize(cinfo.image_width, cinfo.image_height, size)) {
        std::snprintf(message, messageSize, "JPEG of %ux%u in only %zu bytes", cinfo.image_width,
                      cinfo.image_height, size);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A multi-scan file keeps every coefficient of the picture (2 bytes each, one per pixel and
    // component at most); libjpeg's memory beyond that and a margin is refused, not spent.
    cinfo.mem->max_memory_to_use =
        long(std::uint64_t(cinfo.image_width) * cinfo.image_height * 2 * std::uint64_t(cinfo.num_components) +
             kJpegWorkingBytes);
    // libjpeg calls the monitor as it decodes each scan's rows: a place to stop a long file.
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegCountScans;
    cinfo.progress = &progress;
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    s = newSurface(int(cinfo.output_width), int(cinfo.output_height));
    if (!s) {
        std::snprintf(message, messageSize, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    JSAMPLE* line = static_cast<JSAMPLE*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                  cinfo.output_width * 4));
    while (cinfo.output_scanline < cinfo.output_height && !err.truncated) {
        unsigned y = cinfo.output_scanline;
        JSAMPROW rows[1] = {line};
        jpeg_read_scanlines(&cinfo, rows, 1);
        auto* row = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * stride);
        const JSAMPLE* p = line;
        for (unsigned x = 0; x < cinfo.output_width; ++x, p += 4) {
            if (cmyk) {
                // Adobe writes CMYK inverted: the stored values are already 255 - ink.
                unsigned k = p[3];
                row[x] = premultiply(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255, 255);
            } else {
                row[x] = premultiply(p[0], p[1], p[2], 255);
            }
        }
    }
    if (err.truncated) {
        std::snprintf(message, messageSize, "truncated JPEG");
        jpeg_destroy_decompress(&cinfo);
        cairo_surface_destroy(s);
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(s);
    *surface = s;
    return true;
}

Decoded decode(const std::uint8_t* data, std::size_t size) {
    Decoded out;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return decodePng(data, size);
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        char message[JMSG_LENGTH_MAX + 32] = {0};
        if (!decodeJpegInto(data, size, &out.surface, message, sizeof message)) out.error = message;
        return out;
    }
    out.error = size == 0 ? "empty file" : "not a PNG or JPEG file";
    return out;
}

// ---- area-averaging resample --------------------------------------------------------------

// For each output index, the source span it covers and the weight of each source sample in it,
// in fixed point summing to `one`.
struct Taps {
    std::vector<int> first, count;
    std::vector<std::uint32_t> weights;  // flattened
    std::vector<int> offset;
};

Taps makeTaps(int src, int dst, std::uint32_t one) {
    Taps t;
    t.first.resize(dst);
    t.count.resize(dst);
    t.offset.resize(dst);
    double ratio = double(src) / dst;
    for (int o = 0; o < dst; ++o) {
        double a = o * ratio, b = (o + 1) * ratio;
        int i0 = int(std::floor(a)), i1 = std::min(src, int(std::ceil(b)));
        t.first[o] = i0;
        t.count[o] = i1 - i0;
        t.offset[o] = int(t.weights.size());
        std::uint32_t sum = 0;
        for (int i = i0; i < i1; ++i) {
            double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
            auto w = static_cast<std::uint32_t>(std::lround(cover / ratio * one));
            if (i == i1 - 1) w = one > sum ? one - sum : 0;
            sum += w;
            t.weights.push_back(w);
        }
    }
    return t;
}

// Adds row * w to acc, lane by lane; w <= 256 and the weights of one output row sum to 256, so
// every sum fits in 16 bits.
void accumulateRow(std::uint16_t* __restrict acc, const std::uint8_t* __restrict row, int n,
                   std::uint16_t w) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i wv = _mm_set1_epi16(static_cast<short>(w));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), wv);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), wv);
        auto* a = reinterpret_cast<__m128i*>(acc + i);
        _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), lo));
        _mm_storeu_si128(a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), hi));
    }
#endif
    for (; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + row[i] * w);
}

// src and dst are ARGB32 surfaces; dst is smaller or equal in both directions. Each output row
// first sums its source rows into 8.8 fixed point, then each output pixel sums its columns of
// that row; one row of accumulators stays in cache.
void boxDownscale(const std::uint8_t* src, int sw, int sh, int sstride, std::uint8_t* dst, int dw,
                  int dh, int dstride) {
    Taps ty = makeTaps(sh, dh, 1u << 8);
    Taps tx = makeTaps(sw, dw, 1u << 15);
    const int n = sw * 4;
    std::vector<std::uint16_t> acc(n);
    for (int o = 0; o < dh; ++o) {
        std::fill(acc.begin(), acc.end(), std::uint16_t(0));
        const std::uint32_t* w = ty.weights.data() + ty.offset[o];
        for (int k = 0; k < ty.count[o]; ++k)
            accumulateRow(acc.data(), src + std::size_t(ty.first[o] + k) * sstride, n,
                          static_cast<std::uint16_t>(w[k]));
        std::uint8_t* out = dst + std::size_t(o) * dstride;
        for (int x = 0; x < dw; ++x) {
            std::uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            const std::uint16_t* p = acc.data() + std::size_t(tx.first[x]) * 4;
            const std::uint32_t* wx = tx.weights.data() + tx.offset[x];
            for (int k = 0, m = tx.count[x]; k < m; ++k, p += 4) {
                c0 += p[0] * wx[k];
                c1 += p[1] * wx[k];
                c2 += p[2] * wx[k];
                c3 += p[3] * wx[k];
            }
            out[x * 4 + 0] = static_cast<std::uint8_t>((c0 + (1u << 22)) >> 23);
            out[x * 4 + 1] = static_cast<std::uint8_t>((c1 + (1u << 22)) >> 23);
            out[x * 4 + 2] = static_cast<std::uint8_t>((c2 + (1u << 22)) >> 23);
            out[x * 4 + 3] = static_cast<std::uint8_t>((c3 + (1u << 22)) >> 23);
        }
    }
}

// Whole ratios (1920 -> 480 and the like): each output pixel is the plain mean of an rx x ry
// block, so rows are summed without weights and each sum is divided once. rx * ry <= 256 keeps
// every sum of 8-bit samples within 16 bits.
constexpr int kMaxWholeBlock = 256;

#if defined(__SSE2__)
// Sums of one pixel's block along a summed row: lanes 0-3 (B, G, R, A); RX 0 means rx.
template <int RX>
inline __m128i blockSum(const std::uint16_t* p, int rx) {
    const int n = RX ? RX : rx;
    __m128i sum = _mm_setzero_si128();
    int k = 0;
    for (; k + 2 <= n; k += 2)  // two pixels per load, folded below
        sum = _mm_add_epi16(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * 4)));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    if (k < n) sum = _mm_add_epi16(sum, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * 4)));
    return sum;
}

// Means of 8 lanes of block sums, rounded half up: a shift when the block is a power of two.
inline __m128i blockMean(__m128i sums, int shift, __m128 inv) {
    if (shift >= 0)
        return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(static_cast<short>((1 << shift) >> 1))),
                              shift);
    const __m128i zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i lo = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(sums, zero)), inv), half));
    __m128i hi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(sums, zero)), inv), half));
    return _mm_packs_epi32(lo, hi);
}

template <int RX>
void meanRow(const std::uint16_t* acc, std::uint8_t* out, int dw, int rx, int shift, float invN) {
    const int step = (RX ? RX : rx) * 4;
    const __m128 inv = _mm_set1_ps(invN);
    int x = 0;
    for (; x + 2 <= dw; x += 2, acc += 2 * step) {
        __m128i two = _mm_unpacklo_epi64(blockSum<RX>(acc, rx), blockSum<RX>(acc + step, rx));
        __m128i px = _mm_packus_epi16(blockMean(two, shift, inv), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), px);
    }
    if (x < dw) {
        __m128i px = _mm_packus_epi16(blockMean(blockSum<RX>(acc, rx), shift, inv), _mm_setzero_si128());
        const std::uint32_t word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(px));
        std::memcpy(out + x * 4, &word, 4);
    }
}
#endif

void wholeRatioDownscale(const std::uint8_t* src, std::size_t sstride, std::uint8_t* dst, int dw,
                         int dh, std::size_t dstride, int rx, int ry) {
    const int n = dw * rx * 4;  // bytes of a source row that the output covers
    std::vector<std::uint16_t> acc(static_cast<std::size_t>(n));
    const int blockSize = rx * ry;
    const int shift = (blockSize & (blockSize - 1)) == 0 ? std::countr_zero(unsigned(blockSize)) : -1;
    const float inv = 1.0f / float(blockSize);
    for (int o = 0; o < dh; ++o) {
        const std::uint8_t* rows = src + std::size_t(o) * ry * sstride;
        int i = 0;
#if defined(__SSE2__)
        // Column strips summed down all ry rows in registers; one store per strip.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            __m128i lo = zero, hi = zero;
            for (int k = 0; k < ry; ++k) {
                __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + k * sstride + i));
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(px, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(px, zero));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(acc.data() + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(acc.data() + i + 8), hi);
        }
#endif
        for (; i < n; ++i) {
            std::uint16_t sum = 0;
            for (int k = 0; k < ry; ++k) sum = static_cast<std::uint16_t>(sum + rows[k * sstride + i]);
            acc[i] = sum;
        }
        std::uint8_t* out = dst + std::size_t(o) * dstride;
#if defined(__SSE2__)
        if (rx == 2) meanRow<2>(acc.data(), out, dw, rx, shift, inv);
        else if (rx == 4) meanRow<4>(acc.data(), out, dw, rx, shift, inv);
        else meanRow<0>(acc.data(), out, dw, rx, shift, inv);
#else
        const std::uint16_t* p = acc.data();
        for (int x = 0; x < dw; ++x, p += rx * 4) {
            for (int c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (int k = 0; k < rx; ++k) sum += p[k * 4 + c];
                out[x * 4 + c] = static_cast<std::uint8_t>(
                    shift >= 0 ? (sum + ((1u << shift) >> 1)) >> shift : std::uint32_t(float(sum) * inv + 0.5f));
            }
        }
#endif
    }
}

}  // namespace

// ---- Image ---------------------------------------------------------------------------------

Image::Image(cairo_surface_t* surface, double scale)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0) {}

Image::~Image() { cairo_surface_destroy(surface_); }

std::shared_ptr<Image> Image::adopt(cairo_surface_t* surface, double scale) {
    if (!surface) return nullptr;
    return std::shared_ptr<Image>(new Image(surface, scale));
}

Size Image::size() const { return {width_ / scale_, height_ / scale_}; }

namespace {

// Files refused for their contents, by a hash of path and contents (reading is cheap beside
// decoding; a change time alone is too coarse to tell two writes in one clock tick apart): a
// small open-addressed table of atomics (any thread, no lock). When it is full, nothing more
// is kept and a refusal simply costs its decoding again.
class RefusedFiles {
public:
    static std::uint64_t keyOf(const std::string& path, const std::string& bytes) {
        const std::uint64_t a = std::hash<std::string_view>{}(path), b = std::hash<std::string_view>{}(bytes);
        const std::uint64_t h = a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2)) ^ (bytes.size() << 17);
        return h ? h : 1;
    }
    static bool has(std::uint64_t key) {
        if (key == 0) return false;
        for (std::size_t i = 0; i < kSlots; ++i) {
            const std::uint64_t at = slots()[(key + i) % kSlots].load(std::memory_order_relaxed);
            if (at == key) return true;
            if (at == 0) return false;
        }
        return false;
    }
    static void add(std::uint64_t key) {
        if (key == 0) return;
        for (std::size_t i = 0; i < kSlots; ++i) {
            std::uint64_t expected = 0;
            auto& slot = slots()[(key + i) % kSlots];
            if (slot.compare_exchange_strong(expected, key, std::memory_order_relaxed) || expected == key) return;
        }
    }

private:
    static constexpr std::size_t kSlots = 256;
    static std::array<std::atomic<std::uint64_t>, kSlots>& slots() {
        static std::array<std::atomic<std::uint64_t>, kSlots> table{};
        return table;
    }
};

}  // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    // A FIFO or device would block or never end; only regular files of a sane size are read.
    std::string bytes, error;
    if (!fnd::RegularFile::read(path, bytes, static_cast<std::size_t>(kMaxFileBytes), &error)) {
        fnd::Log::write("Image: " + error);
        return nullptr;
    }
    return imageWithFileBytes(path, bytes, scaleFromName(path));
}

std::shared_ptr<Image> Image::imageWithFileBytes(const std::string& path, const std::string& bytes, double scale) {
    // Refused before and unchanged since: refused again without the work (or another line).
    const std::uint64_t key = RefusedFiles::keyOf(path, bytes);
    if (RefusedFiles::has(key)) return nullptr;
    Decoded d = decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!d.surface) {
        fnd::Log::write("Image: " + path + ": " + d.error);
        RefusedFiles::add(key);
        return nullptr;
    }
    return adopt(d.surface, scale);
}

std::shared_ptr<Image> Image::imageWithData(const std::uint8_t* data, std::size_t size, double scale) {
    Decoded d = data ? decode(data, size) : Decoded{nullptr, "no data"};
    if (!d.surface) {
        fnd::Log::write("Image: " + d.error);
        return nullptr;
    }
    return adopt(d.surface, scale);
}

std::shared_ptr<Image> Image::filledBy(
    int w, int h, const std::function<bool(std::uint8_t* pixels, std::size_t stride)>& fill,
    double scale) {
    if (!fill || !sizeAllowed(w, h)) return nullptr;
    cairo_surface_t* s = newSurface(w, h);
    if (!s) return nullptr;
    cairo_surface_flush(s);
    if (!fill(cairo_image_surface_get_data(s), std::size_t(cairo_image_surface_get_stride(s)))) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_mark_dirty(s);
    return adopt(s, scale);
}

std::shared_ptr<Image> Image::fromPixels(const void* pixels, int w, int h, PixelFormat format,
                                         double scale, std::size_t stride) {
    if (!pixels || !sizeAllowed(w, h)) return nullptr;
    if (stride == 0) stride = std::size_t(w) * 4;
    if (stride < std::size_t(w) * 4) return nullptr;
    auto* src = static_cast<const std::uint8_t*>(pixels);
    return filledBy(
        w, h,
        [&](std::uint8_t* dst, std::size_t dstride) {
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* p = src + std::size_t(y) * stride;
                std::uint8_t* d = dst + std::size_t(y) * dstride;
                if (format == PixelFormat::ARGB32Premultiplied) {
                    std::memcpy(d, p, std::size_t(w) * 4);
                } else {
                    auto* row = reinterpret_cast<std::uint32_t*>(d);
                    for (int x = 0; x < w; ++x, p += 4) row[x] = premultiply(p[0], p[1], p[2], p[3]);
                }
            }
            return true;
        },
        scale);
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(double left, double top) const {
    auto copy = std::shared_ptr<Image>(new Image(cairo_surface_reference(surface_), scale_));
    Size sz = size();
    auto clampCap = [](double cap, double extent) {
        if (!std::isfinite(cap) || cap <= 0) return 0.0;
        return std::min(cap, std::max(0.0, extent - 1.0));
    };
    copy->leftCap_ = clampCap(left, sz.width);
    copy->topCap_ = clampCap(top, sz.height);
    return copy;
}

std::shared_ptr<Image> Image::scaledToSize(Size points) const {
    if (!std::isfinite(points.width) || !std::isfinite(points.height)) return nullptr;
    // Sizes come from callers' layouts: saturate, so a huge one is refused by the size check.
    const long dw = fnd::saturatingCast<long>(std::round(points.width * scale_));
    const long dh = fnd::saturatingCast<long>(std::round(points.height * scale_));
    if (!sizeAllowed(dw, dh)) return nullptr;
    cairo_surface_t* s = newSurface(int(dw), int(dh));
    if (!s) return nullptr;
    cairo_surface_flush(surface_);
    const bool whole = dw <= width_ && dh <= height_ && width_ % dw == 0 && height_ % dh == 0 &&
                       (width_ / dw) * (height_ / dh) <= kMaxWholeBlock;
    if (whole) {
        cairo_surface_flush(s);
        wholeRatioDownscale(cairo_image_surface_get_data(surface_),
                            std::size_t(cairo_image_surface_get_stride(surface_)),
                            cairo_image_surface_get_data(s), int(dw), int(dh),
                            std::size_t(cairo_image_surface_get_stride(s)), int(width_ / dw),
                            int(height_ / dh));
        cairo_surface_mark_dirty(s);
    } else if (dw <= width_ && dh <= height_) {
        cairo_surface_flush(s);
        boxDownscale(cairo_image_surface_get_data(surface_), width_, height_,
                     cairo_image_surface_get_stride(surface_), cairo_image_surface_get_data(s),
                     int(dw), int(dh), cairo_image_surface_get_stride(s));
        cairo_surface_mark_dirty(s);
    } else {
        // Enlarging (in either direction): bilinear is what an area filter amounts to here.
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, double(dw) / width_, double(dh) / height_);
        cairo_set_source_surface(cr, surface_, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    return adopt(s, scale_);
}

std::shared_ptr<Image> Image::croppedToRect(Rect points) const {
    if (!std::isfinite(points.x()) || !std::isfinite(points.y()) || !std::isfinite(points.width()) ||
        !std::isfinite(points.height()) || points.isEmpty())
        return nullptr;
    Rect px{points.x() * scale_, points.y() * scale_, points.width() * scale_,
            points.height() * scale_};
    Rect clipped = px.intersection(Rect(0, 0, width_, height_));
    int x0 = int(std::floor(clipped.minX() + 1e-9)), y0 = int(std::floor(clipped.minY() + 1e-9));
    int x1 = int(std::ceil(clipped.maxX() - 1e-9)), y1 = int(std::ceil(clipped.maxY() - 1e-9));
    if (clipped.isEmpty() || x1 <= x0 || y1 <= y0) return nullptr;
    cairo_surface_flush(surface_);
    const std::uint8_t* src = cairo_image_surface_get_data(surface_) +
                              std::size_t(y0) * cairo_image_surface_get_stride(surface_) +
                              std::size_t(x0) * 4;
    return fromPixels(src, x1 - x0, y1 - y0, PixelFormat::ARGB32Premultiplied, scale_,
                      cairo_image_surface_get_stride(surface_));
}

std::uint32_t Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const std::uint8_t* data = cairo_image_surface_get_data(surface_);
    return reinterpret_cast<const std::uint32_t*>(
        data + std::size_t(y) * cairo_image_surface_get_stride(surface_))[x];
}

}  // namespace ui
