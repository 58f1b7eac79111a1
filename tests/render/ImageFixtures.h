/*
 * Builds small PNG and JPEG files in memory, so that tests need no image files on disk. PNGs come
 * either from a painted bitmap and the platform's own writer or straight from libpng; JPEGs all
 * pass through one libjpeg routine that asks its caller for each row. The variants with a false
 * size start from a tiny valid file and patch its header bytes. Results are plain byte vectors,
 * which can go to a decoder directly or to a temporary file first.
 */
#pragma once
// Image files made by the tests themselves: valid PNG/JPEG bytes and damaged variants.
#include <gtest/gtest.h>

#include "platform/render/Bitmap.h"
#include "platform/render/PngWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace fixtures {

inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline std::vector<std::uint8_t> pngOf(int w, int h, std::uint32_t argb) {
    gfx::Bitmap b(w, h);
    cairo_t* cr = cairo_create(b.cairoSurface());
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                          (argb & 0xff) / 255.0, (argb >> 24) / 255.0);
    // SOURCE replaces the pixels, alpha included, so a translucent colour is stored as given and
    // not blended with what the bitmap held.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return gfx::PngWriter::encode(b);
}

// Rewrites the IHDR size of a PNG and fixes its CRC, so that only the claimed size is wrong.
inline std::vector<std::uint8_t> pngClaiming(std::uint32_t w, std::uint32_t h) {
    auto bytes = pngOf(4, 4, 0xff102030);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    // The 8-byte signature and 4-byte length put the IHDR type at 12, the width at 16 and the
    // height at 20. The CRC covers type and data, 4 + 13 = 17 bytes, and so sits at 29. It must be
    // computed after both sizes are written.
    put(29, std::uint32_t(crc32(bytes.data() + 12, 17)));
    return bytes;
}

// A PNG of any layout libpng writes: `rows` holds h rows of packed samples, big-endian for 16 bits.
struct PngLayout {
    int width = 1, height = 1, colorType = PNG_COLOR_TYPE_RGB, depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;  // tRNS of a palette
};
inline std::vector<std::uint8_t> pngEncoded(const PngLayout& l, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here: a header it rejects, such as a depth its colour
    // type does not allow, gives an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
    }, nullptr);
    png_set_IHDR(png, info, png_uint_32(l.width), png_uint_32(l.height), l.depth, l.colorType,
                 l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and alphas must be set before png_write_info, which writes their chunks ahead of the
    // image data.
    if (!l.palette.empty()) png_set_PLTE(png, info, l.palette.data(), int(l.palette.size()));
    if (!l.alphas.empty()) png_set_tRNS(png, info, l.alphas.data(), int(l.alphas.size()), nullptr);
    png_write_info(png, info);
    // The row length is not checked against the layout: 5 pixels of 16-bit RGB need 30 bytes a
    // row. The height must not be zero.
    const std::size_t stride = rows.size() / std::size_t(l.height);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < l.height; ++y) pointers.push_back(const_cast<png_bytep>(rows.data() + stride * std::size_t(y)));
    // Takes all rows at once because Adam7 goes over the picture in several passes.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// JPEG bytes of a w x h RGB picture whose rows `fill` writes (w * 3 bytes each); a progressive
// one follows `scans` when given (libjpeg's simple progression otherwise).
inline std::vector<std::uint8_t> jpegFrom(int w, int h, bool progressive,
                                          const std::function<void(std::vector<std::uint8_t>& row)>& fill,
                                          const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; scans and quality come
    // after, or they would be overwritten.
    jpeg_set_defaults(&c);
    if (progressive && !scans.empty()) {
        c.scan_info = scans.data();
        c.num_scans = int(scans.size());
    } else if (progressive) {
        jpeg_simple_progression(&c);
    } else jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3);
    while (c.next_scanline < c.image_height) {
        // Called once a row from the top down, with the same buffer, which still holds the
        // previous row.
        fill(row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer's final address and size are known only after jpeg_finish_compress. libjpeg
    // allocated it but leaves freeing it to the caller.
    std::vector<std::uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

inline std::vector<std::uint8_t> jpegOf(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return jpegFrom(w, h, false, [&](std::vector<std::uint8_t>& row) {
        for (std::size_t x = 0; x + 2 < row.size(); x += 3) row[x] = r, row[x + 1] = g, row[x + 2] = b;
    });
}

// Patches the frame header (SOF0) of a baseline JPEG to claim another size.
inline std::vector<std::uint8_t> jpegClaiming(std::uint16_t w, std::uint16_t h) {
    auto bytes = jpegOf(16, 16, 200, 100, 50);
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
            // After the marker come two length bytes and one of precision, then height before
            // width, both big-endian: 3333 is stored as 0x0d, 0x05. JPEG headers have no checksum
            // to mend.
            bytes[i + 5] = std::uint8_t(h >> 8), bytes[i + 6] = std::uint8_t(h);
            bytes[i + 7] = std::uint8_t(w >> 8), bytes[i + 8] = std::uint8_t(w);
            break;
        }
    }
    return bytes;
}

inline std::string writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string dir = ::testing::TempDir();
    std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The path is returned even if the file could not be opened; an existing file of that name is
    // overwritten.
    return path;
}

}  // namespace fixtures
