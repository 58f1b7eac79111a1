/*
 * Checks the arguments, then hands scaling and cropping to ui::Image, answering null for input it
 * refuses.
 */
#include "host/DGKImage.h"

#include "platform/ui/Image.h"

#include <cmath>

namespace {
bool isFinite(double v) { return std::isfinite(v); }
}  // namespace

std::shared_ptr<ui::Image> DGKImage::scaleImage(const std::shared_ptr<ui::Image>& image, ui::Size size) {
    // The finite tests are needed for NaN, which is not <= 0 and would pass the size checks alone.
    if (!image || !isFinite(size.width) || !isFinite(size.height) || size.width <= 0 || size.height <= 0)
        return nullptr;
    return image->scaledToSize(size);
}

std::shared_ptr<ui::Image> DGKImage::clipImage(const std::shared_ptr<ui::Image>& image, ui::Rect rect) {
    if (!image || !isFinite(rect.x()) || !isFinite(rect.y()) || !isFinite(rect.width()) || !isFinite(rect.height()) ||
        rect.isEmpty())
        return nullptr;
    return image->croppedToRect(rect);
}
