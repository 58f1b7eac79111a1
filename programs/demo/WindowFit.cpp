/*
 * Shrinks a screen to the usable area and places it there in whole pixels, `rect` taking its
 * factor from `scaleFor`. An area side of zero sets no limit.
 */
#include "programs/demo/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace demo {


double WindowFit::scaleFor(ui::Size points, double scale, const ui::Rect& usable) {
    if (!(points.width > 0) || !(points.height > 0)) return scale;
    // 568 x 320 points at scale 2 in 1000 x 900 pixels: min(2, 1.76, 2.81) gives 1.76.
    double s = scale;
    if (usable.width() > 0) s = std::min(s, usable.width() / points.width);
    if (usable.height() > 0) s = std::min(s, usable.height() / points.height);
    return s > 0 ? s : scale;
}

ui::Rect WindowFit::rect(ui::Size points, double scale, const ui::Rect& usable, ui::Point centre) {
    const double s = scaleFor(points, scale, usable);
    const double w = std::max(1.0, std::floor(points.width * s));
    const double h = std::max(1.0, std::floor(points.height * s));
    double x = std::round(centre.x - w / 2), y = std::round(centre.y - h / 2);
    // The inner max keeps clamp's upper bound from dropping below its lower one, which is
    // undefined behaviour.
    if (usable.width() > 0) x = std::clamp(x, usable.x(), std::max(usable.x(), usable.maxX() - w));
    if (usable.height() > 0) y = std::clamp(y, usable.y(), std::max(usable.y(), usable.maxY() - h));
    return {x, y, w, h};
}

}  // namespace demo
