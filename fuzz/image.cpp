// Images: PNG and JPEG bytes decode to a sane image or to none, and what decodes can be read,
// scaled and cropped.
#include "platform/ui/Image.h"

#include <cstddef>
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

}  // namespace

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
