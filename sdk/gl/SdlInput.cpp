/*
 * Turns SDL events into touches, text and key presses for the UI's event dispatcher. Mouse and
 * finger positions are converted to main-screen points first, each from its own units. The mouse
 * is tracked by one flag, so moves and releases go on only after a press that was itself passed
 * on. Key presses are offered to the dispatcher and then to the desktop keys, and are the one
 * handled kind of event that can still be returned to the caller as not taken.
 */
#include "sdk/gl/SdlInput.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "sdk/gl/DesktopKeys.h"

#include <algorithm>

namespace sdk {

namespace {

constexpr int kMouseFinger = 0;
// SDL's finger ids are 64-bit; the dispatcher's are small integers above the mouse's.
int fingerId(SDL_FingerID id) { return 1 + static_cast<int>(static_cast<std::uint64_t>(id) % 1000); }

ui::EventDispatcher& dispatcher() { return ui::Application::sharedApplication().eventDispatcher(); }

}  // namespace

SdlInput::SdlInput(std::function<ui::Size()> windowSize) : windowSize_(std::move(windowSize)) {}

ui::Point SdlInput::toScreen(double x, double y) const {
    const ui::Size w = windowSize_ ? windowSize_() : ui::Size{};
    const ui::Size s = ui::Screen::mainScreen().bounds().size;
    // Each axis scales on its own: x = 320 in a window 1280 wide, on a screen 640 points wide,
    // gives 160. The lower bound of 1 avoids dividing by zero when the window has no size or no
    // size function was given.
    return {x * s.width / std::max(1.0, w.width), y * s.height / std::max(1.0, w.height)};
}

ui::KeyPress SdlInput::keyPress(const SDL_Keysym& k) {
    ui::KeyPress p;
    switch (k.sym) {
        case SDLK_LEFT: p.key = ui::Key::Left; break;
        case SDLK_RIGHT: p.key = ui::Key::Right; break;
        case SDLK_UP: p.key = ui::Key::Up; break;
        case SDLK_DOWN: p.key = ui::Key::Down; break;
        case SDLK_HOME: p.key = ui::Key::Home; break;
        case SDLK_END: p.key = ui::Key::End; break;
        case SDLK_BACKSPACE: p.key = ui::Key::Backspace; break;
        case SDLK_DELETE: p.key = ui::Key::Delete; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: p.key = ui::Key::Return; break;
        case SDLK_ESCAPE: p.key = ui::Key::Escape; break;
        case SDLK_SPACE: p.key = ui::Key::Space; break;
        case SDLK_TAB: p.key = ui::Key::Tab; break;
        default:
            // SDLK_a to SDLK_z are consecutive, so the offset gives the letter. It is lower case
            // even with Shift held, which shows only in the modifiers. Other keys leave both key
            // and letter at their defaults.
            if (k.sym >= SDLK_a && k.sym <= SDLK_z) p.letter = static_cast<char>('a' + (k.sym - SDLK_a));
            break;
    }
    if (k.mod & KMOD_SHIFT) p.modifiers |= ui::KeyModifierShift;
    if (k.mod & KMOD_CTRL) p.modifiers |= ui::KeyModifierControl;
    if (k.mod & KMOD_ALT) p.modifiers |= ui::KeyModifierAlt;
    return p;
}

void SdlInput::cancel() {
    // With the flag cleared, the moves and the release of a button still held down are dropped
    // until the next press, so the dispatcher sees no end to a touch it has already cancelled.
    mouseDown_ = false;
    dispatcher().cancelAll();
}

bool SdlInput::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            // A touch screen's own events come as fingers; SDL's mouse copies of them are skipped.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return true;
            // A second press without a release between them starts no second touch under the same
            // finger number.
            if (!mouseDown_) {
                mouseDown_ = true;
                dispatcher().touchDown(toScreen(ev.button.x, ev.button.y), kMouseFinger);
            }
            return true;
        case SDL_MOUSEMOTION:
            // Movement with no button held is not a touch; it is swallowed here and never reaches
            // the dispatcher.
            if (ev.motion.which != SDL_TOUCH_MOUSEID && mouseDown_)
                dispatcher().touchMove(toScreen(ev.motion.x, ev.motion.y), kMouseFinger);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                dispatcher().touchUp(toScreen(ev.button.x, ev.button.y), kMouseFinger);
            }
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            const ui::Size s = ui::Screen::mainScreen().bounds().size;
            // So toScreen() is not used: 0.25 across a screen 640 points wide is 160, whatever the
            // window's size.
            const ui::Point p{ev.tfinger.x * s.width, ev.tfinger.y * s.height};
            const int id = fingerId(ev.tfinger.fingerId);
            if (ev.type == SDL_FINGERDOWN) dispatcher().touchDown(p, id);
            else if (ev.type == SDL_FINGERMOTION) dispatcher().touchMove(p, id);
            else dispatcher().touchUp(p, id);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            // The wheel is applied where the pointer is now, which is asked of SDL in window
            // coordinates.
            SDL_GetMouseState(&mx, &my);
            // Down or right moves forward, as a timeline scrolls.
            const int dir = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // SDL counts y as positive away from the user, hence the minus: one notch down (y =
            // -1) gives +1, and one to the right (x = 1) gives +1 too. A flipped direction
            // reverses both.
            DesktopKeys::wheel(toScreen(mx, my), dir * (ev.wheel.x - ev.wheel.y));
            return true;
        }
        case SDL_TEXTINPUT:
            dispatcher().typeText(ev.text.text);
            return true;
        // Unfinished compositions and key releases are claimed without any action, so the caller
        // does not treat them as its own.
        case SDL_TEXTEDITING:
        case SDL_KEYUP:
            return true;
        case SDL_KEYDOWN: {
            const ui::KeyPress press = keyPress(ev.key.keysym);
            // The desktop keys are tried only when the dispatcher declines the press, so a focused
            // text field comes before shortcuts. False means neither took it.
            return dispatcher().keyDown(press) || DesktopKeys::keyDown(press);
        }
        default: return false;
    }
}

}  // namespace sdk
