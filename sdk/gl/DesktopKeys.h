#pragma once
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyInput.h"

class HXE_VideoEditorViewProgressView;

namespace sdk {

// Desktop habits over the touch screens: Space plays or pauses, Left and Right move the play
// head by a second, Return is OK and Escape is back in the editor; Escape is back on the share
// screens too; the mouse wheel over the strip moves the play head. With a sheet or alert up,
// Escape is that panel's cancel button and no screen binding applies. Buttons are pressed by
// sending their touch-up-inside actions and the play head is moved by a drag through the touch
// dispatch, so the screens hear exactly what a finger would cause. Main thread only.
class DesktopKeys {
public:
    // True when a binding took the key (the caller handles the rest).
    static bool keyDown(const ui::KeyPress& key);
    // One wheel notch per unit of `steps` (positive forward) at a screen point; true when the
    // point is over the editor's strip.
    static bool wheel(ui::Point at, double steps);
    // Drags the strip's play head by `seconds` (clamped to the trim), as a finger would.
    static bool movePlayHead(HXE_VideoEditorViewProgressView& strip, double seconds);
};

}  // namespace sdk
