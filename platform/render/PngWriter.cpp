#include "platform/render/PngWriter.h"

#include "platform/render/Bitmap.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace gfx {

namespace {

std::vector<std::uint8_t> straightRgba(const Bitmap& b) {
    std::vector<std::uint8_t> out(std::size_t(b.width()) * b.height() * 4);
    const std::uint8_t* data = b.data();
    std::uint8_t* o = out.data();
    for (int y = 0; y < b.height(); ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * b.stride());
        for (int x = 0; x < b.width(); ++x, o += 4) {
            std::uint32_t p = row[x], a = p >> 24;
            auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            o[0] = std::uint8_t(un((p >> 16) & 0xff));
            o[1] = std::uint8_t(un((p >> 8) & 0xff));
            o[2] = std::uint8_t(un(p & 0xff));
            o[3] = std::uint8_t(a);
        }
    }
    return out;
}

png_image header(const Bitmap& b) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(b.width());
    img.height = png_uint_32(b.height());
    img.format = PNG_FORMAT_RGBA;
    return img;
}

}  // namespace

std::vector<std::uint8_t> PngWriter::encode(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) return {};
    auto rgba = straightRgba(bitmap);
    png_image img = header(bitmap);
    // Room for the worst case up front, so the picture is compressed once; asking libpng for
    // the size first would compress it twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(img);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    out.shrink_to_fit();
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
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));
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
