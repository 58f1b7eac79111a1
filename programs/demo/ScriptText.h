#pragma once
#include "platform/ui/Geometry.h"

#include <string>

namespace ui {
class View;
}

namespace demo {

// Script lines aimed at what is on screen, for the demo's walks.
class ScriptText {
public:
    // The view's bounds in screen points.
    static ui::Rect onScreen(const ui::View& view);
    // "tap X Y" at the centre of the view, in screen points.
    static std::string tapOn(const ui::View& view);
};

}  // namespace demo
