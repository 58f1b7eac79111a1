/*
 * Decodes a PNG or JPEG file in full and reports its format and size, or an error text. The whole
 * file is loaded into memory and its leading bytes, not its extension, choose the decoder.
 * Failures end up in the probe's error field rather than as exceptions: libpng's simplified calls
 * return a status, while libjpeg reports through a callback that jumps back into readJpeg. Width
 * and height are filled in only after the pixel rows have been read.
 */
#include "tests/resources/ImageProbe.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace restest {
namespace {

void readPng(const std::vector<unsigned char>& bytes, ImageProbe& probe) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        probe.error = image.message;
        return;
    }
    // The format must be set before PNG_IMAGE_SIZE, which works from it: RGBA takes four bytes a
    // pixel, so 40 x 40 needs 6400.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        probe.error = image.message;
        png_image_free(&image);
        return;
    }
    probe.width = image.width;
    probe.height = image.height;
}

// mgr must stay the first member, because jpegFail casts the library's pointer to it back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never returns, and its default ends the process; the jump hands
// control back to readJpeg instead.
void jpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

void readJpeg(const std::vector<unsigned char>& bytes, ImageProbe& probe) {
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which fills in every handler and would overwrite this one.
    err.mgr.error_exit = jpegFail;
    // Armed before the first decoder call, since any of them may fail. The zeroed info lets the
    // destroy call work even if creation failed early.
    if (setjmp(err.jump)) {
        probe.error = err.message;
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The row comes from the decoder's own pool, so a jump out of a failed read leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    probe.width = info.output_width;
    probe.height = info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

}  // namespace

ImageProbe ImageProbe::read(const std::string& path) {
    ImageProbe probe;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        probe.error = "cannot open " + path;
        return probe;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is checked first so that a short or empty file is not read past its end.
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) {
        probe.format = "png";
        readPng(bytes, probe);
    } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        probe.format = "jpg";
        readJpeg(bytes, probe);
    } else {
        probe.error = "neither PNG nor JPEG";
    }
    return probe;
}

}  // namespace restest
