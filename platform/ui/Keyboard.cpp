/*
 * Derives the keyboard's rectangle from the main screen's bounds; a square screen gets height 216.
 */
#include "platform/ui/Keyboard.h"

#include "platform/ui/Screen.h"

namespace ui {

Rect keyboardFrame(bool shown) {
    Rect s = Screen::mainScreen().bounds();
    double h = s.width() > s.height() ? 162 : 216;
    return {s.x(), shown ? s.maxY() - h : s.maxY(), s.width(), h};
}

}  // namespace ui
