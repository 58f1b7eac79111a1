#pragma once
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyInput.h"

#include <SDL.h>

#include <functional>

namespace sdk {

// A game's SDL events for the components while one is up: the left mouse button as one finger,
// touches as fingers of their own, the wheel, composed text and the editing keys to the first
// responder, then the desktop keys (DesktopKeys). Positions are scaled from the window's size
// to the main screen's size in points. Main thread only.
class SdlInput {
public:
    // The window's size in SDL's event coordinates (SDL_GetWindowSize), asked at each event.
    explicit SdlInput(std::function<ui::Size()> windowSize);

    // True when the event went to the components; false for events they do not take, which
    // the game may have (a quit, its own keys).
    bool handle(const SDL_Event& event);
    // A window position (SDL's coordinates) on the main screen, in points.
    ui::Point toScreen(double x, double y) const;
    // An SDL key as the event dispatcher takes it.
    static ui::KeyPress keyPress(const SDL_Keysym& key);
    // Lets go of a held mouse button or touch (a rotation, the last window gone).
    void cancel();

private:
    std::function<ui::Size()> windowSize_;
    bool mouseDown_ = false;
};

}  // namespace sdk
