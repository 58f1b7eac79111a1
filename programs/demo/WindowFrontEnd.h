#pragma once
#include "programs/demo/FrontEnd.h"
#include "sdk/gl/SdlInput.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace fnd {
class Timer;
}

namespace demo {

// The front end in an SDL window: the application's windows drawn 60 times a second, the mouse
// as one finger and its wheel, composed text and editing keys to the first responder, the
// desktop keys of DesktopKeys, F2 (or Ctrl+R) to rotate between landscape and portrait (the
// window turns about its centre; not while the share screen is open), Escape outside any screen or closing the window to quit.
// The window is the screen at the front end's scale (a 568 x 320 point phone is 1136 x 640
// pixels), scaled down to fit the display's usable area. Only a driver that shows a window is
// used (VideoDriver). The SDL clipboard is the application's pasteboard while it is open. Runs
// on the main run loop under the real clock.
class WindowFrontEnd {
public:
    // None, with SDL's reason, when no display can be opened.
    static std::unique_ptr<WindowFrontEnd> open(FrontEnd& frontEnd, const std::string& title, std::string* error = nullptr);
    ~WindowFrontEnd();
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // Starts pumping events and drawing from the main run loop.
    void start();
    void stop();
    bool quitRequested() const { return quit_; }
    void setQuitHandler(std::function<void()> h) { onQuit_ = std::move(h); }
    // Gets each key first (the game's own keys); true when it took the key.
    void setKeyHandler(std::function<bool(const SDL_Keysym&)> h) { onKey_ = std::move(h); }

    // One round: every pending event handled, then a frame drawn (tests drive it by hand).
    void pump();
    // Handles one event as if it came from the user.
    void handle(const SDL_Event& event);
    // Draws the screen into the window now.
    void present();
    // Keeps a copy of each presented frame, read back from the window (tests).
    void setCapturesFrames(bool c) { captures_ = c; }
    // The window's pixel at (x, y) as last presented and captured, 0xAARRGGBB; 0 when none.
    std::uint32_t presentedPixel(int x, int y) const;
    // The last presented and captured frame as the window showed it (empty when none).
    gfx::Bitmap presentedFrame() const;
    SDL_Window* window() const { return window_; }
    // A screen point in window pixels (the window may be scaled to fit the display).
    ui::Point toPixels(ui::Point p) const;
    int framesPresented() const { return frames_; }

private:
    WindowFrontEnd(FrontEnd& fe, SDL_Window* w, SDL_Renderer* r);
    void resizeTo(ui::Size points);

    FrontEnd& fe_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    std::vector<std::uint32_t> shown_;
    int shownW_ = 0, shownH_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
    sdk::SdlInput input_;
    bool captures_ = false;
    bool quit_ = false;
    int frames_ = 0;
    std::function<void()> onQuit_;
    std::function<bool(const SDL_Keysym&)> onKey_;
};

}  // namespace demo
