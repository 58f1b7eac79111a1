/*
 * Works out where a view lies on the screen and writes the script line that taps its middle.
 */
#include "programs/demo/ScriptText.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace demo {


ui::Rect ScriptText::onScreen(const ui::View& v) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    const ui::Window* w = v.window();
    // The rectangle is in window coordinates until the window's own place is added; a view without
    // a window keeps it unchanged.
    return w ? ui::Rect(w->convertPointToWindow(r.origin, nullptr), r.size) : r;
}

std::string ScriptText::tapOn(const ui::View& v) {
    const ui::Rect r = onScreen(v);
    char line[64];
    std::snprintf(line, sizeof line, "tap %.1f %.1f\n", r.midX(), r.midY());
    // A view at 10, 20 sized 100 by 40 gives "tap 60.0 40.0".
    return line;
}

}  // namespace demo
