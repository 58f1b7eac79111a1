#pragma once
#include <string>

namespace ui {
class View;
}

namespace sim {

// Script lines aimed at what is on screen, for the demo's walks.
class ScriptText {
public:
    // "tap X Y" at the centre of the view, in screen points.
    static std::string tapOn(const ui::View& view);
};

}  // namespace sim
