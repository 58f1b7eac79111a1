/*
 * Shows the front end in an SDL window and feeds the window's events back to it. `open` takes the
 * steps that can fail, undoing the earlier ones on each failure, and only then builds the object.
 * From `start` on, a timer calls `pump`, which passes each waiting event to `handle` and then
 * draws through `present`. The object lends itself to the front end as rotation handler and gives
 * the application a pasteboard; the destructor takes both back before SDL goes.
 */
#include "programs/demo/WindowFrontEnd.h"

#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "programs/demo/SdlPasteboard.h"
#include "programs/demo/VideoDriver.h"
#include "programs/demo/WindowFit.h"
#include "sdk/gl/SdlInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo {

using namespace sdk;

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(FrontEnd& fe, const std::string& title, std::string* error) {
    const VideoDriver driver = VideoDriver::fromEnvironment();
    if (driver.name.empty()) {
        if (error) *error = driver.reason;
        return nullptr;
    }
    // Only this driver: SDL's own fallbacks include ones that show nothing.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = "cannot reach the " + driver.target + ": " + SDL_GetError();
        return nullptr;
    }
    // If video was already up in this process, SDL only counts one more user and keeps its driver
    // whatever the hint says. So the driver really in use is checked, not the one asked for.
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || !VideoDriver::showsWindow(current)) {
        if (error) *error = std::string("SDL chose the ") + (current ? current : "unknown") + " driver, which shows no window";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Rect usable{};
    // An empty area makes WindowFit skip its limits, so a failed query still gives a window at the
    // front end's full scale.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
    const ui::Rect area(usable.x, usable.y, usable.w, usable.h);
    const ui::Rect r = WindowFit::rect(fe.screenSize(), fe.scale(), area, {area.midX(), area.midY()});
    SDL_Window* window = SDL_CreateWindow(title.c_str(), static_cast<int>(r.x()), static_cast<int>(r.y()),
                                          static_cast<int>(r.width()), static_cast<int>(r.height()), SDL_WINDOW_SHOWN);
    if (!window) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The first choice waits for the display's refresh; the software renderer is the fallback
    // where no such renderer can be made.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        if (error) *error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Text arrives composed (an input method's whole word), not key by key.
    SDL_StartTextInput();
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(fe, window, renderer));
}

// The input gets a function, not a size, because the window's size changes when the screen turns.
// It captures the window pointer, which stays valid until the destructor.
WindowFrontEnd::WindowFrontEnd(FrontEnd& fe, SDL_Window* w, SDL_Renderer* r)
    : fe_(fe), window_(w), renderer_(r), input_([w] {
          int width = 1, height = 1;
          SDL_GetWindowSize(w, &width, &height);
          return ui::Size{static_cast<double>(width), static_cast<double>(height)};
      }) {
    fe_.setRotationHandler([this](ui::Size s) { resizeTo(s); });
    ui::Application::sharedApplication().setPasteboard(std::make_shared<SdlPasteboard>());
}

WindowFrontEnd::~WindowFrontEnd() {
    // The timer and the rotation handler both call into this object, so they are detached before
    // anything they use is destroyed.
    stop();
    fe_.setRotationHandler({});
    ui::Application::sharedApplication().setPasteboard(nullptr);
    SDL_StopTextInput();
    // SDL objects go in reverse order of creation: a texture belongs to its renderer, and the
    // renderer to its window.
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last SDL user lets SDL go entirely, which also closes its session-bus connection.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void WindowFrontEnd::start() {
    // A second call while running does nothing, so there is never a second timer pumping the same
    // window.
    if (timer_) return;
    timer_ = fnd::Timer::scheduledTimer(1.0 / 60, true, [this](fnd::Timer&) { pump(); });
}

void WindowFrontEnd::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// Works from the window's real size, so it holds for a shrunken window too. With 568 points across
// 1136 pixels, x = 100 becomes 200. The max guards the division against an empty screen.
ui::Point WindowFrontEnd::toPixels(ui::Point p) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(window_, &w, &h);
    const ui::Size s = fe_.screenSize();
    return {p.x * w / std::max(1.0, s.width), p.y * h / std::max(1.0, s.height)};
}

void WindowFrontEnd::resizeTo(ui::Size points) {
    // The turned window keeps its centre and fits the display's usable area.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Rect usable{};
    // SDL answers a negative index on failure; the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {};
    const ui::Rect r = WindowFit::rect(points, fe_.scale(), ui::Rect(usable.x, usable.y, usable.w, usable.h),
                                       {x + w / 2.0, y + h / 2.0});
    SDL_SetWindowSize(window_, static_cast<int>(r.width()), static_cast<int>(r.height()));
    SDL_SetWindowPosition(window_, static_cast<int>(r.x()), static_cast<int>(r.y()));
}

void WindowFrontEnd::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT:
            quit_ = true;
            if (onQuit_) onQuit_();
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode k = ev.key.keysym.sym;
            // The key handler comes before the window's own keys, so a key it takes can neither
            // rotate nor quit.
            if (onKey_ && onKey_(ev.key.keysym)) break;
            if (k == SDLK_F2 || (k == SDLK_r && (ev.key.keysym.mod & KMOD_CTRL))) {
                if (fe_.rotate()) input_.cancel();
                else std::fprintf(stderr, "hovrex-demo: the share screen keeps its orientation while it is open; close it to turn\n");
                break;
            }
            // `keyDown` stands first in the test below so that each key that gets this far reaches
            // the front end. With Escape tested first, the other keys would never be passed on.
            const ui::KeyPress press = SdlInput::keyPress(ev.key.keysym);
            // Escape that no screen takes as back leaves the demo.
            if (!fe_.keyDown(press) && press.key == ui::Key::Escape) {
                quit_ = true;
                if (onQuit_) onQuit_();
            }
            break;
        }
        // The mouse as one finger, the wheel, composed text.
        default: input_.handle(ev); break;
    }
}

void WindowFrontEnd::pump() {
    // The queue is emptied before drawing, so the frame already shows what these events changed.
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle(ev);
    present();
}

void WindowFrontEnd::present() {
    const gfx::Bitmap bitmap = fe_.render();
    // With nothing to draw, the window keeps its last picture and the frame is not counted.
    if (bitmap.isEmpty()) return;
    // The texture is kept from frame to frame and made anew only when the bitmap's size changes,
    // as after a turn. If that fails, the null texture makes the next frame try again.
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
    // The copy is read before SDL_RenderPresent, since the back buffer's content is undefined
    // after it. The output size is asked for here because it can differ from the bitmap's size.
    if (captures_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
        shown_.assign(static_cast<std::size_t>(w) * h, 0);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shown_.data(), w * 4) == 0) {
            shownW_ = w;
            shownH_ = h;
        } else {
            // A failed read leaves a zero size, so `presentedPixel` answers 0 and does not hand
            // out pixels of an older frame.
            shownW_ = shownH_ = 0;
        }
    }
    SDL_RenderPresent(renderer_);
    ++frames_;
}

std::uint32_t WindowFrontEnd::presentedPixel(int x, int y) const {
    // Before the first capture both sizes are 0, so each position falls out of range here and the
    // empty vector is not touched.
    if (x < 0 || y < 0 || x >= shownW_ || y >= shownH_) return 0;
    return shown_[static_cast<std::size_t>(y) * shownW_ + x];
}

}  // namespace demo

namespace demo {

gfx::Bitmap WindowFrontEnd::presentedFrame() const {
    gfx::Bitmap out(shownW_, shownH_);
    if (out.isEmpty()) return out;
    cairo_surface_t* surface = out.cairoSurface();
    // Cairo needs a flush before its pixels are touched directly and a mark-dirty afterwards, or
    // it may work from stale content.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so the target row is found by the stride in bytes, while the
    // captured rows are packed at `shownW_` pixels each.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < shownH_; ++y)
        for (int x = 0; x < shownW_; ++x)
            // The window is opaque: its pixels are already premultiplied.
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] =
                shown_[static_cast<std::size_t>(y) * shownW_ + x] | 0xFF000000u;
    cairo_surface_mark_dirty(surface);
    return out;
}

}  // namespace demo
