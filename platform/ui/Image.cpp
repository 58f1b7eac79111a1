#include "platform/ui/Image.h"

#include "platform/foundation/Log.h"

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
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

cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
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
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        out.error = std::string("corrupt PNG (") + img.message + ")";
        return out;
    }
    if (!sizeAllowed(img.width, img.height)) {
        out.error = "PNG too large (" + std::to_string(img.width) + "x" + std::to_string(img.height) + ")";
        png_image_free(&img);
        return out;
    }
    img.format = PNG_FORMAT_RGBA;
    cairo_surface_t* s = newSurface(int(img.width), int(img.height));
    if (!s) {
        png_image_free(&img);
        out.error = "out of memory";
        return out;
    }
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
        out.error = std::string("corrupt or truncated PNG (") + img.message + ")";
        cairo_surface_destroy(s);
        png_image_free(&img);
        return out;
    }
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (png_uint_32 y = 0; y < img.height; ++y) {
        const std::uint8_t* p = rgba.data() + std::size_t(y) * img.width * 4;
        auto* row = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * stride);
        for (png_uint_32 x = 0; x < img.width; ++x, p += 4) row[x] = premultiply(p[0], p[1], p[2], p[3]);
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

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // A missing end of data makes libjpeg pad with grey and carry on; we refuse the image.
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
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
        std::snprintf(message, messageSize, "corrupt JPEG (%s)", err.message);
        jpeg_destroy_decompress(&cinfo);
        if (s) cairo_surface_destroy(s);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(message, messageSize, "JPEG too large (%ux%u)", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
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

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        fnd::Log::write("Image: cannot open " + path);
        return nullptr;
    }
    std::streamoff length = in.tellg();
    if (length < 0 || length > kMaxFileBytes) {
        fnd::Log::write("Image: " + path + ": file too large");
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        fnd::Log::write("Image: " + path + ": read error");
        return nullptr;
    }
    Decoded d = decode(bytes.data(), bytes.size());
    if (!d.surface) {
        fnd::Log::write("Image: " + path + ": " + d.error);
        return nullptr;
    }
    return adopt(d.surface, scaleFromName(path));
}

std::shared_ptr<Image> Image::imageWithData(const std::uint8_t* data, std::size_t size, double scale) {
    Decoded d = data ? decode(data, size) : Decoded{nullptr, "no data"};
    if (!d.surface) {
        fnd::Log::write("Image: " + d.error);
        return nullptr;
    }
    return adopt(d.surface, scale);
}

std::shared_ptr<Image> Image::fromPixels(const void* pixels, int w, int h, PixelFormat format,
                                         double scale, std::size_t stride) {
    if (!pixels || !sizeAllowed(w, h)) return nullptr;
    if (stride == 0) stride = std::size_t(w) * 4;
    if (stride < std::size_t(w) * 4) return nullptr;
    cairo_surface_t* s = newSurface(w, h);
    if (!s) return nullptr;
    cairo_surface_flush(s);
    auto* dst = cairo_image_surface_get_data(s);
    int dstride = cairo_image_surface_get_stride(s);
    auto* src = static_cast<const std::uint8_t*>(pixels);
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
    cairo_surface_mark_dirty(s);
    return adopt(s, scale);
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
    long dw = std::lround(points.width * scale_), dh = std::lround(points.height * scale_);
    if (!sizeAllowed(dw, dh)) return nullptr;
    cairo_surface_t* s = newSurface(int(dw), int(dh));
    if (!s) return nullptr;
    cairo_surface_flush(surface_);
    if (dw <= width_ && dh <= height_) {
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
