/*
 * Shows a front end in an SDL window and feeds it the window's input. A repeating timer on the run
 * loop calls the pump, which first hands over all waiting events and then renders and presents one
 * picture, so input shows in the same tick. Mouse positions are scaled from window units to the
 * front end's points, and a rotation there comes back through a handler that resizes the window.
 * Opening must succeed first, and the timer runs only between start and stop.
 */
#include "sim/frontend/WindowFrontEnd.h"

#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Until the object exists nothing else owns the SDL handles, so each failing path undoes the steps
// before it; the error text is copied before the clean-up calls can change it.
std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(FrontEnd& fe, const std::string& title, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    const ui::Size pts = fe.screenSize();
    const int w = static_cast<int>(std::lround(pts.width * fe.scale()));
    const int h = static_cast<int>(std::lround(pts.height * fe.scale()));
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_SHOWN);
    if (!window) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    // Without a renderer synchronised to the display, the software one is tried before giving up.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_StartTextInput();
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(fe, window, renderer));
}

WindowFrontEnd::WindowFrontEnd(FrontEnd& fe, SDL_Window* w, SDL_Renderer* r) : fe_(fe), window_(w), renderer_(r) {
    fe_.setRotationHandler([this](ui::Size s) { resizeTo(s); });
}

// The timer stops first so no pump can run on freed handles, and the rotation handler is cleared
// because it captures this object. The texture goes before its renderer, and the renderer before
// its window.
WindowFrontEnd::~WindowFrontEnd() {
    stop();
    fe_.setRotationHandler({});
    SDL_StopTextInput();
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last SDL user lets SDL go entirely, which also closes its session-bus connection.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// A second call while the timer runs does nothing, so events are not pumped twice per tick.
void WindowFrontEnd::start() {
    if (timer_) return;
    timer_ = fnd::Timer::scheduledTimer(1.0 / 60, true, [this](fnd::Timer&) { pump(); });
}

void WindowFrontEnd::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// In a window 800 wide showing 400 points, x = 200 becomes 100. The size is asked for each time
// because a rotation changes it, and the floor of 1 avoids dividing by zero.
ui::Point WindowFrontEnd::toPoints(int x, int y) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    const ui::Size s = fe_.screenSize();
    return {x * s.width / std::max(1, w), y * s.height / std::max(1, h)};
}

void WindowFrontEnd::resizeTo(ui::Size points) {
    SDL_SetWindowSize(window_, static_cast<int>(std::lround(points.width * fe_.scale())),
                      static_cast<int>(std::lround(points.height * fe_.scale())));
}

void WindowFrontEnd::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT:
            quit_ = true;
            if (onQuit_) onQuit_();
            break;
        case SDL_MOUSEBUTTONDOWN:
            // The flag pairs each touch-down with one touch-up and lets moves through only while
            // the left button is held.
            if (ev.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                fe_.touchDown(toPoints(ev.button.x, ev.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) fe_.touchMove(toPoints(ev.motion.x, ev.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                fe_.touchUp(toPoints(ev.button.x, ev.button.y));
            }
            break;
        // Printable text comes through this event, already composed by SDL; the key case below
        // handles only keys that act as commands.
        case SDL_TEXTINPUT: fe_.typeText(ev.text.text); break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = ev.key.keysym.sym;
            if (k == SDLK_ESCAPE) {
                quit_ = true;
                if (onQuit_) onQuit_();
            } else if (k == SDLK_BACKSPACE) {
                fe_.backspace();
            } else if (k == SDLK_RETURN) {
                fe_.typeText("\n");
            } else if (k == SDLK_F2 || (k == SDLK_r && (ev.key.keysym.mod & KMOD_CTRL))) {
                // Forgetting the press makes the later button release do nothing, so no touch
                // carries on in the turned layout.
                mouseDown_ = false;
                fe_.rotate();
            }
            break;
        }
        default: break;
    }
}

void WindowFrontEnd::pump() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev);
    present();
}

void WindowFrontEnd::present() {
    const gfx::Bitmap bitmap = fe_.render();
    if (bitmap.isEmpty()) return;
    // The texture is kept between frames and rebuilt only when the bitmap's size changes. If
    // creation fails it stays null, so the next frame tries again.
    if (!texture_ || texW_ != bitmap.width() || texH_ != bitmap.height()) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     bitmap.width(), bitmap.height());
        texW_ = bitmap.width();
        texH_ = bitmap.height();
        if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, bitmap.data(), bitmap.stride());
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    int w = 0, h = 0;
    // Pixels must be read before the present call, since the back buffer's content is undefined
    // after it.
    if (captures_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
        shown_.assign(static_cast<std::size_t>(w) * h, 0);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shown_.data(), w * 4) == 0) {
            shownW_ = w;
            shownH_ = h;
        } else {
            // A zero size makes every later pixel query return 0 instead of reading a buffer that
            // was not filled.
            shownW_ = shownH_ = 0;
        }
    }
    SDL_RenderPresent(renderer_);
    ++frames_;
}

// Coordinates are in renderer output pixels of the last capture; outside it, or before one exists,
// the result is 0.
std::uint32_t WindowFrontEnd::presentedPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= shownW_ || y >= shownH_) return 0;
    return shown_[static_cast<std::size_t>(y) * shownW_ + x];
}

}  // namespace sim
