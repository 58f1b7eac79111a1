/*
 * Stands between a driver and the platform's shared application: touches and text go to its event
 * dispatcher, whose answer is handed back, and wheel steps go to DesktopKeys. No orientation or
 * size is stored here; both are read from the application and the main screen when asked, so
 * setUpScreen() has to come before they mean the phone's. render() draws either in one pass or as
 * a base window with the others laid over it.
 */
#include "programs/demo/FrontEnd.h"

#include "platform/ui/Application.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/gl/DesktopKeys.h"

namespace demo {

using namespace sdk;

FrontEnd::FrontEnd(double scale) : renderer_(scale) {
    // What the user sees includes the status bar wherever a screen does not hide it.
    renderer_.setDrawsStatusBar(true);
}

void FrontEnd::setUpScreen() {
    auto& screen = ui::Screen::mainScreen();
    screen.setScale(renderer_.scale());
    screen.setBounds({0, 0, kLongSide, kShortSide});
    ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);
}

gfx::Bitmap FrontEnd::render() {
    auto& app = ui::Application::sharedApplication();
    // Two ways lead to the single pass below: the renderer cannot draw over this base, or the
    // combined picture came back empty. The frame handler is not called for such a frame.
    if (base_ && gfx::Renderer::canRenderOver(app, *base_)) {
        auto pixels = std::make_shared<gfx::Bitmap>(renderer_.renderWindow(*base_));
        gfx::Bitmap screen = renderer_.renderApplicationOver(app, *base_, *pixels);
        if (!screen.isEmpty()) {
            // Handed on last, because the combined picture above still needed these pixels.
            if (onBaseFrame_) onBaseFrame_(std::move(pixels));
            return screen;
        }
    }
    return renderer_.renderApplication(app);
}

void FrontEnd::setBaseWindow(std::shared_ptr<ui::Window> window, std::function<void(std::shared_ptr<const gfx::Bitmap>)> onFrame) {
    base_ = std::move(window);
    onBaseFrame_ = std::move(onFrame);
}

ui::Size FrontEnd::screenSize() const { return ui::Screen::mainScreen().bounds().size; }

bool FrontEnd::isPortrait() const {
    return !ui::isLandscape(ui::Application::sharedApplication().statusBarOrientation());
}

bool FrontEnd::touchDown(ui::Point p) { return ui::Application::sharedApplication().eventDispatcher().touchDown(p); }
bool FrontEnd::touchMove(ui::Point p) { return ui::Application::sharedApplication().eventDispatcher().touchMove(p); }
bool FrontEnd::touchUp(ui::Point p) { return ui::Application::sharedApplication().eventDispatcher().touchUp(p); }
bool FrontEnd::typeText(const std::string& text) {
    return ui::Application::sharedApplication().eventDispatcher().typeText(text);
}
bool FrontEnd::backspace() { return ui::Application::sharedApplication().eventDispatcher().typeBackspace(); }

bool FrontEnd::keyDown(const ui::KeyPress& key) {
    // The dispatcher is asked first, so a key that edits text does not also set off a desktop
    // binding.
    if (ui::Application::sharedApplication().eventDispatcher().keyDown(key)) return true;
    return DesktopKeys::keyDown(key);
}

bool FrontEnd::wheel(ui::Point at, double steps) { return DesktopKeys::wheel(at, steps); }

bool FrontEnd::rotate(double duration) {
    auto& app = ui::Application::sharedApplication();
    // Either landscape turns to portrait; portrait turns to landscape right, the orientation
    // setUpScreen() starts with.
    const ui::InterfaceOrientation to = isPortrait() ? ui::InterfaceOrientationLandscapeRight : ui::InterfaceOrientationPortrait;
    // The device turns; the interface follows only if every screen on show lets it.
    if (!app.interfaceFollowsDevice()) return false;
    // A touch held across a rotation would land in the wrong place: let it go first.
    app.eventDispatcher().cancelAll();
    app.rotateToInterfaceOrientation(to, duration);
    // The size is read after the rotation call, not before it, so the handler does not get the old
    // one.
    if (onRotate_) onRotate_(screenSize());
    return true;
}

}  // namespace demo
