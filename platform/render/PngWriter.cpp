#include "platform/render/PngWriter.h"

#include "platform/foundation/UniqueFile.h"

#include "platform/render/Bitmap.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace gfx {

namespace {

// One row of premultiplied 0xAARRGGBB words as straight RGBA bytes. Opaque rows (most of a
// screenshot) are a plain byte swizzle the compiler vectorises; only translucent pixels divide.
void straightRow(const std::uint32_t* row, int width, std::uint8_t* out) {
    std::uint32_t all = 0xff000000u;
    for (int x = 0; x < width; ++x) all &= row[x];
    if (std::endian::native == std::endian::little && all == 0xff000000u) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            // RGBA in memory order: R in the low byte.
            const std::uint32_t q = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
            std::memcpy(out + 4 * std::size_t(x), &q, 4);
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t p = row[x], a = p >> 24;
        std::uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        if (a != 255) {
            auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            r = un(r), g = un(g), b = un(b);
        }
        out[0] = std::uint8_t(r);
        out[1] = std::uint8_t(g);
        out[2] = std::uint8_t(b);
        out[3] = std::uint8_t(a);
    }
}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// Converts the whole picture first, then compresses it once: converting row by row between
// libpng's calls measured a fifth slower (the two evict each other's working sets). Kept free of
// objects with destructors between setjmp and libpng's calls, so an error's longjmp skips nothing.
bool encodeInto(const Bitmap& b, std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& rgba) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(b.width()), png_uint_32(b.height()), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint8_t* pixels = b.data();
    const std::size_t stride = std::size_t(b.stride()), rowBytes = std::size_t(b.width()) * 4;
    for (int y = 0; y < b.height(); ++y)
        straightRow(reinterpret_cast<const std::uint32_t*>(pixels + y * stride), b.width(), rgba.data() + y * rowBytes);
    for (int y = 0; y < b.height(); ++y) png_write_row(png, rgba.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> PngWriter::encode(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) return {};
    std::vector<std::uint8_t> out, rgba(std::size_t(bitmap.width()) * bitmap.height() * 4);
    // A guess at the compressed size spares most regrowing.
    out.reserve(std::size_t(bitmap.width()) * bitmap.height() / 2);
    if (!encodeInto(bitmap, out, rgba)) return {};
    return out;
}

bool PngWriter::write(const Bitmap& bitmap, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (bitmap.isEmpty()) return fail("empty bitmap");
    auto bytes = encode(bitmap);
    if (bytes.empty()) return fail("PNG encoding failed");
    // A name of its own (never a planted link's) beside the path, renamed over it when whole.
    std::string tmp, why;
    const int fd = fnd::UniqueFile::createBeside(path, ".tmp-", &tmp, &why);
    if (fd < 0) return fail(why);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(std::strerror(errno));
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        std::remove(tmp.c_str());
        return fail(ok ? std::strerror(e) : "write failed");
    }
    return true;
}

}  // namespace gfx
