#pragma once
#include "platform/ui/Geometry.h"

namespace demo {

// Where the window goes in pixels: the screen's points at the front end's scale, scaled down
// (never up) until the window fits the display's usable area, centred on `centre` and kept
// inside that area.
struct WindowFit {
    // The points-to-pixels factor of the window for a screen of `points` in `usable` pixels.
    static double scaleFor(ui::Size points, double scale, const ui::Rect& usable);
    // The window's rectangle in whole pixels.
    static ui::Rect rect(ui::Size points, double scale, const ui::Rect& usable, ui::Point centre);
};

}  // namespace demo
