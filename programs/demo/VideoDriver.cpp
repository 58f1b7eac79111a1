/*
 * Picks one SDL video driver from three environment strings, or gives the reason why none will do.
 * `fromEnvironment` only reads the variables; `choose` decides, and works on whatever strings it
 * is handed. One of `name` and `reason` is filled and the other stays empty, so a caller tests
 * `name` first.
 */
#include "programs/demo/VideoDriver.h"

#include <cstdlib>

namespace demo {


namespace {
bool set(const char* s) { return s && *s; }
}  // namespace

bool VideoDriver::showsWindow(const std::string& name) {
    return name == "x11" || name == "wayland" || name == "kmsdrm";
}

VideoDriver VideoDriver::choose(const char* sdl, const char* display, const char* wayland) {
    VideoDriver d;
    if (set(sdl)) {
        const std::string asked = sdl;
        if (!showsWindow(asked)) {
            d.reason = "SDL_VIDEODRIVER=" + asked + " shows no window";
            return d;
        }
        d.name = asked;
    } else if (set(wayland)) {
        d.name = "wayland";
    } else if (set(display)) {
        d.name = "x11";
    } else {
        d.reason = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return d;
    }
    // An asked-for driver can come without its own variable, so both are tested again: x11 asked
    // for with DISPLAY unset gives "display (DISPLAY not set)".
    if (d.name == "x11") d.target = set(display) ? "display " + std::string(display) : "display (DISPLAY not set)";
    else if (d.name == "wayland") d.target = set(wayland) ? "Wayland " + std::string(wayland) : "Wayland";
    else d.target = "the console";
    return d;
}

VideoDriver VideoDriver::fromEnvironment() {
    return choose(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

}  // namespace demo
