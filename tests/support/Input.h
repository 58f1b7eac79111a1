#pragma once
#include "platform/ui/Geometry.h"

namespace ui {
class View;
}

namespace testhost {

// The user's finger, through the platform's touch dispatch (the path real touches take):
// points are screen points.
class Input {
public:
    static bool tap(ui::Point at);
    static bool tapView(const ui::View& view);
    // Down at `from`, `steps` moves, up at `to`; time does not move in between unless `stepSeconds`
    // is given (the manual clock advances that much before each move).
    static bool drag(ui::Point from, ui::Point to, int steps = 5, double stepSeconds = 0);
    // The centre of a view in screen points.
    static ui::Point centerOf(const ui::View& view);
};

}  // namespace testhost
