#pragma once
#include "platform/render/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyInput.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace demo {

// What a user sees and does, independent of where it happens: the application's windows drawn
// by the renderer, touches through the platform's touch dispatch, typing into the first
// responder, and rotation between landscape and portrait. The SDL window and the headless
// scripted runs both drive one of these. Main thread only.
class FrontEnd {
public:
    // A phone: 568 x 320 points (landscape) at scale 2.
    static constexpr double kLongSide = 568, kShortSide = 320, kScale = 2;

    explicit FrontEnd(double scale = kScale);
    // Makes the main screen the phone's, landscape, at this front end's scale.
    void setUpScreen();

    gfx::Bitmap render();
    // The game's window, drawn once a frame on its own and handed to `onFrame` (a recorder),
    // then laid under the windows above it; none: every window drawn in one pass.
    void setBaseWindow(std::shared_ptr<ui::Window> window, std::function<void(std::shared_ptr<const gfx::Bitmap>)> onFrame);
    double scale() const { return renderer_.scale(); }
    // The screen's size in points in the current orientation.
    ui::Size screenSize() const;
    bool isPortrait() const;

    bool touchDown(ui::Point p);
    bool touchMove(ui::Point p);
    bool touchUp(ui::Point p);
    bool typeText(const std::string& text);
    bool backspace();
    // A key: the first responder's first (editing), then the desktop bindings (DesktopKeys).
    bool keyDown(const ui::KeyPress& key);
    // Mouse-wheel notches at a screen point (positive forward).
    bool wheel(ui::Point at, double steps);
    // Landscape to portrait and back, as a turned device: the screens hear the rotation, whose
    // animation runs on the run loop (its duration is `duration`). False, with nothing
    // changed, while a screen on show keeps its orientation (the share screen).
    bool rotate(double duration = 0.3);
    // Called after each rotation with the new screen size.
    void setRotationHandler(std::function<void(ui::Size)> h) { onRotate_ = std::move(h); }

private:
    gfx::Renderer renderer_;
    std::function<void(ui::Size)> onRotate_;
    std::shared_ptr<ui::Window> base_;
    std::function<void(std::shared_ptr<const gfx::Bitmap>)> onBaseFrame_;
};

}  // namespace demo
