/*
 * Computes the rectangle that content fills: stretched, scaled in proportion and centred, or kept
 * at its own size and centred or set against an edge.
 */
#include "platform/ui/ContentMode.h"

#include <algorithm>

namespace ui {

Rect contentRectForMode(ContentMode mode, Size c, const Rect& b) {
    // Also keeps the ratios below from dividing by zero.
    if (c.width <= 0 || c.height <= 0) return b;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            double sx = b.width() / c.width, sy = b.height() / c.height;
            // Content 100x50 in bounds 200x200 at the origin has ratios 2 and 4: fit takes 2 and
            // gives 200x100 at y = 50, fill takes 4 and gives 400x200 at x = -100.
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            double w = c.width * s, h = c.height * s;
            return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
        }
        default:
            break;
    }
    // Unscaled: place by the mode's edge.
    double x = b.x() + (b.width() - c.width) / 2, y = b.y() + (b.height() - c.height) / 2;
    // x and y start centred, so Center needs no case and a single-edge mode moves one axis only.
    switch (mode) {
        case ContentMode::Top: y = b.y(); break;
        case ContentMode::Bottom: y = b.maxY() - c.height; break;
        case ContentMode::Left: x = b.x(); break;
        case ContentMode::Right: x = b.maxX() - c.width; break;
        case ContentMode::TopLeft: x = b.x(); y = b.y(); break;
        case ContentMode::TopRight: x = b.maxX() - c.width; y = b.y(); break;
        case ContentMode::BottomLeft: x = b.x(); y = b.maxY() - c.height; break;
        case ContentMode::BottomRight: x = b.maxX() - c.width; y = b.maxY() - c.height; break;
        default: break;
    }
    return {x, y, c.width, c.height};
}

}  // namespace ui
