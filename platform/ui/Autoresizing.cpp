#include "platform/ui/Autoresizing.h"

#include <array>

namespace ui {
namespace {

// Shares `delta` among the flexible parts of one axis, by current length.
void shareAxis(std::array<double, 3>& parts, const std::array<bool, 3>& flexible, double delta) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        ++count;
        total += std::max(0.0, parts[i]);
    }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        double share = total > 0 ? delta * std::max(0.0, parts[i]) / total : delta / count;
        parts[i] += share;
    }
}

// One axis of the frame: origin and length in a superview whose length goes from `oldLength` to
// `newLength`, with the flexibility of the leading margin, the length and the trailing margin.
void resizeAxis(double& origin, double& length, double oldLength, double newLength,
                const std::array<bool, 3>& flexible) {
    double delta = newLength - oldLength;
    if (delta == 0) return;
    std::array<double, 3> parts{origin, length, oldLength - origin - length};
    shareAxis(parts, flexible, delta);
    origin = parts[0];
    length = std::max(0.0, parts[1]);
}

}  // namespace

Rect autoresizedFrame(const Rect& frame, AutoresizingMask mask, Size oldSize, Size newSize) {
    Rect out = frame;
    resizeAxis(out.origin.x, out.size.width, oldSize.width, newSize.width,
               {(mask & ViewAutoresizingFlexibleLeftMargin) != 0, (mask & ViewAutoresizingFlexibleWidth) != 0,
                (mask & ViewAutoresizingFlexibleRightMargin) != 0});
    resizeAxis(out.origin.y, out.size.height, oldSize.height, newSize.height,
               {(mask & ViewAutoresizingFlexibleTopMargin) != 0, (mask & ViewAutoresizingFlexibleHeight) != 0,
                (mask & ViewAutoresizingFlexibleBottomMargin) != 0});
    return out;
}

}  // namespace ui
