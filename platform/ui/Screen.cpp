/*
 * Keeps one shared screen, created on first use and resettable to its defaults.
 */
#include "platform/ui/Screen.h"

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

void Screen::reset() {
    bounds_ = {0, 0, 568, 320};
    scale_ = 2;
}

}  // namespace ui
