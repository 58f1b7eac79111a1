/*
 * Builds a tap line for a view's centre by converting its bounds to window, then screen
 * coordinates; without a window the converted origin is used unchanged.
 */
#include "sim/frontend/ScriptText.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace sim {

std::string ScriptText::tapOn(const ui::View& v) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    const ui::Window* w = v.window();
    const ui::Point p = w ? w->convertPointToWindow(r.origin, nullptr) : r.origin;
    char line[64];
    std::snprintf(line, sizeof line, "tap %.1f %.1f\n", p.x + r.width() / 2, p.y + r.height() / 2);
    return line;
}

}  // namespace sim
