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

}  // namespace

Rect autoresizedFrame(const Rect& frame, AutoresizingMask mask, Size oldSize, Size newSize) {
    Rect out = frame;
    double dx = newSize.width - oldSize.width;
    if (dx != 0) {
        std::array<double, 3> parts{frame.x(), frame.width(),
                                    oldSize.width - frame.x() - frame.width()};
        shareAxis(parts,
                  {(mask & ViewAutoresizingFlexibleLeftMargin) != 0,
                   (mask & ViewAutoresizingFlexibleWidth) != 0,
                   (mask & ViewAutoresizingFlexibleRightMargin) != 0},
                  dx);
        out.origin.x = parts[0];
        out.size.width = std::max(0.0, parts[1]);
    }
    double dy = newSize.height - oldSize.height;
    if (dy != 0) {
        std::array<double, 3> parts{frame.y(), frame.height(),
                                    oldSize.height - frame.y() - frame.height()};
        shareAxis(parts,
                  {(mask & ViewAutoresizingFlexibleTopMargin) != 0,
                   (mask & ViewAutoresizingFlexibleHeight) != 0,
                   (mask & ViewAutoresizingFlexibleBottomMargin) != 0},
                  dy);
        out.origin.y = parts[0];
        out.size.height = std::max(0.0, parts[1]);
    }
    return out;
}

}  // namespace ui
