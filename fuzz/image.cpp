// Images: PNG and JPEG bytes decode to a sane image or to none, and what decodes can be read,
// scaled and cropped.
#include "platform/ui/Image.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// Premultiplied pixels never hold a colour channel above their alpha.
void checkPremultiplied(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0 || !image.cairoSurface()) std::abort();
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}}) {
        const std::uint32_t p = image.pixelAt(x, y), a = p >> 24;
        if (((p >> 16) & 0xff) > a || ((p >> 8) & 0xff) > a || (p & 0xff) > a) std::abort();
    }
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Mutations of a PNG would almost all die at the first chunk's CRC: recompute every chunk's, so
// the fuzzer reaches the chunks' contents and the decoder behind them.
void fixPngCrcs(std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return;
    std::size_t pos = 8;
    while (pos + 12 <= size) {
        const std::size_t length = std::size_t(data[pos]) << 24 | std::size_t(data[pos + 1]) << 16 |
                                   std::size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length > size - pos - 12) return;
        const std::uint32_t crc = crc32(data + pos + 4, length + 4);
        std::uint8_t* at = data + pos + 8 + length;
        at[0] = std::uint8_t(crc >> 24), at[1] = std::uint8_t(crc >> 16), at[2] = std::uint8_t(crc >> 8), at[3] = std::uint8_t(crc);
        pos += length + 12;
    }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int /*seed*/) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    fixPngCrcs(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = ui::Image::imageWithData(data, size, size % 2 ? 2.0 : 1.0);
    if (!image) return 0;
    checkPremultiplied(*image);
    // Small pictures only: big ones would spend the run in the scaler, not the decoder.
    if (std::int64_t{image->pixelWidth()} * image->pixelHeight() > 1 << 20) return 0;
    const ui::Size sz = image->size();
    for (ui::Size to : {ui::Size{sz.width / 2, sz.height / 3}, ui::Size{sz.width * 1.5, sz.height + 1}}) {
        if (auto scaled = image->scaledToSize(to)) checkPremultiplied(*scaled);
    }
    if (auto part = image->croppedToRect(ui::Rect(sz.width / 3, sz.height / 3, sz.width, 2)))
        checkPremultiplied(*part);
    return 0;
}
