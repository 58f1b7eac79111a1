/*
 * Decodes a PNG held in memory in two stages, so that untrusted sizes are checked before memory is
 * spent on them. A first walk over the chunk headers uses only the raw bytes and totals the image
 * data; then libpng reads the same bytes through callbacks. The two stages share a Run, which
 * carries the limits, the read position and the total, and which the callbacks reach through
 * libpng's user pointers. A failure inside libpng leaves its reason in the Run and jumps back into
 * decodeRows, and read() hands that text to the caller.
 */
#include "platform/ui/PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened before the shift, so a first byte of 0x80 or more does not land in the
    // sign bit of an int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::string chunkName(const std::uint8_t* p) {
    std::string name(reinterpret_cast<const char*>(p), 4);
    // The name ends up in an error text and its bytes come from the file, so anything but a letter
    // is replaced.
    for (char& c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '?';
    return name;
}

// Walks the chunk headers that libpng will read, up to the end of the image data (their CRCs are
// libpng's business), and adds up the image data. A chunk that claims more than is left is a
// truncated or lying file. What follows the image data is never read, so it is not judged.
bool scanChunks(const std::uint8_t* data, std::size_t size, std::uint64_t* idat, std::string* error) {
    bool seenImageData = false;
    for (std::size_t pos = 8; size - pos >= 8;) {
        const std::uint64_t length = be32(data + pos);
        const std::uint8_t* type = data + pos + 4;
        // Counts what follows the length and type fields. With 20 bytes remaining it is 12: a
        // length of 8 plus the 4-byte CRC just fits, while 9 is refused with "8 are left".
        const std::uint64_t left = size - pos - 8;
        const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
        // The first other chunk after the image data ends the walk, so only one unbroken run of
        // IDAT chunks is counted.
        if (seenImageData && !imageData) break;
        if (length > 0x7fffffffu) {
            *error = "corrupt PNG (a chunk length of " + std::to_string(length) + ")";
            return false;
        }
        if (length + 4 > left) {
            *error = "truncated PNG (its " + chunkName(type) + " chunk claims " + std::to_string(length) +
                     " bytes; " + std::to_string(left > 4 ? left - 4 : 0) + " are left)";
            return false;
        }
        if (imageData) *idat += length;
        seenImageData = seenImageData || imageData;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        // Length, type and CRC take 4 bytes each besides the data: a 13-byte IHDR at 8 moves on to
        // 33.
        pos += 12 + static_cast<std::size_t>(length);
    }
    return true;
}

// Plain C state only between setjmp and longjmp, so that no destructor is skipped.
struct Run {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    // The total from scanChunks, against which the declared picture size is weighed.
    std::uint64_t idatBytes;
    int maxSide;
    std::int64_t maxPixels;
    const PngReader::Allocate* allocate;
    // Set by decodeRows and usable only while that call is still running.
    std::jmp_buf jump;
    char message[256];
};

// libpng requires that its error handler not return. The reason is formatted first, cut to the
// buffer if long, because the jump abandons the caller's frame and whatever `text` points to
// there.
[[noreturn]] void onError(png_structp png, png_const_charp text) {
    auto* run = static_cast<Run*>(png_get_error_ptr(png));
    std::snprintf(run->message, sizeof run->message, "corrupt PNG (%s)", text);
    std::longjmp(run->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, png_size_t n) {
    auto* run = static_cast<Run*>(png_get_io_ptr(png));
    // pos never exceeds size, so the subtraction cannot wrap, whereas pos + n could.
    if (n > run->size - run->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, run->data + run->pos, n);
    run->pos += n;
}

// Chunks libpng knows but the picture does not need: skipped unread, as unknown ones are.
constexpr png_byte kSkipped[] =
    "bKGD\0eXIf\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0tEXt\0tIME\0zTXt";
// Every entry is four letters and a NUL, the last NUL being the literal's own terminator: 70 bytes
// give 14 names.
constexpr int kSkippedCount = sizeof kSkipped / 5;

// Samples per pixel as stored in the file, before the expansion to RGBA; a palette pixel is a
// single index.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // grey, palette
    }
}

// Both ways out release the libpng structs and the row table. The pixels are never freed here,
// since they belong to whoever supplied `allocate`.
bool decodeRows(Run& run) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, onError, onWarning);
    if (!png) {
        std::snprintf(run.message, sizeof run.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Assigned after setjmp and read after longjmp: without volatile its value would be
    // indeterminate there, and free() could get a stale pointer.
    png_bytep* volatile rows = nullptr;
    if (setjmp(run.jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(rows);
        return false;
    }
    // Checked only now because png_error needs the jump target to be set.
    if (!info) png_error(png, "out of memory");
    png_set_read_fn(png, &run, readData);
    png_set_user_limits(png, png_uint_32(run.maxSide), png_uint_32(run.maxSide));
    png_set_chunk_malloc_max(png, PngReader::kMaxChunkBytes);
    png_set_chunk_cache_max(png, 16);
    // With a count of 0 this rules on chunks libpng does not know; the next call extends the same
    // treatment to the known ones listed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, kSkippedCount);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    // The product is taken in 64 bits, as 100000 x 100000 would overflow 32.
    if (w == 0 || h == 0 || w > png_uint_32(run.maxSide) || h > png_uint_32(run.maxSide) ||
        std::int64_t(w) * h > run.maxPixels) {
        std::snprintf(run.message, sizeof run.message, "PNG too large (%ux%u)", w, h);
        std::longjmp(run.jump, 1);
    }
    // The filtered rows of a non-interlaced picture; interlacing only adds to them.
    const std::uint64_t rowBytes = (std::uint64_t(w) * channelsOf(colorType) * depth + 7) / 8;
    const std::uint64_t raw = std::uint64_t(h) * (rowBytes + 1);
    // A 1000 x 1000 RGBA picture of 8 bits needs 4,001,000 raw bytes; divided by 1032 that is
    // 3876, so fewer than 3812 bytes of image data are refused.
    if (raw / PngReader::kMaxInflateRatio > run.idatBytes + 64) {
        std::snprintf(run.message, sizeof run.message,
                      "PNG of %ux%u with only %llu bytes of image data", w, h,
                      static_cast<unsigned long long>(run.idatBytes));
        std::longjmp(run.jump, 1);
    }

    png_set_expand(png);  // palette, low-bit grey and transparency to 8-bit channels
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
    png_set_scale_16(png);
#else
    png_set_strip_16(png);
#endif
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);  // only where there is none
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    png_set_interlace_handling(png);
    // Must follow the transformations above, so that the row size checked next is that of the
    // converted output.
    png_read_update_info(png, info);
    // The rows go straight into the caller's buffer, so a longer row than the promised width * 4
    // would overrun it.
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");

    std::size_t stride = 0;
    std::uint8_t* pixels = (*run.allocate)(int(w), int(h), &stride);
    if (!pixels) {
        std::snprintf(run.message, sizeof run.message, "out of memory");
        std::longjmp(run.jump, 1);
    }
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + std::size_t(y) * stride;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return true;
}

}  // namespace

bool PngReader::read(const std::uint8_t* data, std::size_t size, int maxSide, std::int64_t maxPixels,
                     const Allocate& allocate, std::string* error) {
    std::string why;
    std::uint64_t idat = 0;
    if (!scanChunks(data, size, &idat, &why)) {
        if (error) *error = why;
        return false;
    }
    // Zeroed, so reading starts at 0. The strings stay in this function, out of reach of the jumps
    // in decodeRows.
    Run run{};
    run.data = data;
    run.size = size;
    run.idatBytes = idat;
    run.maxSide = maxSide;
    run.maxPixels = maxPixels;
    run.allocate = &allocate;
    if (decodeRows(run)) return true;
    if (error) *error = run.message;
    return false;
}

}  // namespace ui
