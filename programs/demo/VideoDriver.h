#pragma once
#include <string>

namespace demo {

// Which SDL video driver the window may use. SDL, left to itself, falls back to drivers that
// show nothing (offscreen, dummy) when the display cannot be reached; a demo window there
// would run unseen and never end. So the driver is chosen from the environment and only one
// that puts a window on a screen is taken.
struct VideoDriver {
    std::string name;    // the SDL driver to ask for; empty when there is none
    std::string target;  // what it shows on ("display :0", "Wayland wayland-0")
    std::string reason;  // why there is none

    // From SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY (each may be null or empty). An asked-for
    // driver is taken when it shows a window; otherwise Wayland when its socket is named, else X11.
    static VideoDriver choose(const char* sdlVideoDriver, const char* display, const char* waylandDisplay);
    static VideoDriver fromEnvironment();
    // True for drivers that put a window on a screen the user sees.
    static bool showsWindow(const std::string& name);
};

}  // namespace demo
