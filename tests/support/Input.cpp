/*
 * Drives touches through ui::TouchInjector, so a test's tap or drag reports whether the injector
 * accepted it.
 */
#include "tests/support/Input.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace testhost {

bool Input::tap(ui::Point at) { return ui::TouchInjector().tap(at); }

bool Input::tapView(const ui::View& view) { return ui::TouchInjector().tapView(view); }

bool Input::drag(ui::Point from, ui::Point to, int steps, double stepSeconds) {
    ui::TouchInjector finger;
    // A refused touch ends here, with no moves and no release.
    if (!finger.down(from)) return false;
    // At least one move is made, even for zero or negative steps.
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        if (stepSeconds > 0) fnd::RunLoop::main().advance(stepSeconds);
        // From x 0 to 100 in 5 steps the moves land on 20, 40, 60, 80 and 100, so the finger is
        // already at the end point when it lifts.
        const double t = static_cast<double>(i) / steps;
        finger.move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    return finger.up(to);
}

ui::Point Input::centerOf(const ui::View& view) {
    const ui::Rect b = view.bounds();
    ui::Point inWindow = view.convertPointToView({b.midX(), b.midY()}, nullptr);
    const ui::Window* w = view.window();
    // A view outside a window has no screen position, so its converted point is returned as it is.
    return w ? w->convertPointToWindow(inWindow, nullptr) : inWindow;
}

}  // namespace testhost
