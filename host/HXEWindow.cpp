/*
 * An overlay window that owns itself while shown. Showing it creates a clear root if there is
 * none, stores a shared pointer to itself and makes it key; one screen at a time can then be
 * presented over that root, and hiding undoes all of this. The pointer self_ is both the ownership
 * and the shown flag.
 */
#include "host/HXEWindow.h"

#include "host/Host.h"
#include "platform/foundation/Log.h"

std::shared_ptr<HXEWindow> HXEWindow::initWithFrame(ui::Rect frame) { return host::services().windowWithFrame(frame); }

HXEWindow::HXEWindow(ui::Rect frame) : ui::Window(frame) {
    setWindowLevel(kOverlayLevel);
    setBackgroundColor(ui::Color::clearColor());
}

HXEWindow::~HXEWindow() = default;

void HXEWindow::ensureRoot() {
    // An existing root is kept, so calling show() again does not drop a presented screen.
    if (rootViewController()) return;
    // A see-through root for screens to be presented over; the game shows beneath it.
    auto root = std::make_shared<ui::ViewController>();
    root->view()->setBackgroundColor(ui::Color::clearColor());
    setRootViewController(root);
}

void HXEWindow::show() {
    ensureRoot();
    // Needs a shared_ptr that already owns the window, so create it with make_shared and not on
    // the stack.
    self_ = std::static_pointer_cast<HXEWindow>(shared_from_this());
    makeKeyAndVisible();
}

void HXEWindow::presentModalViewController(std::shared_ptr<ui::ViewController> screen, bool animated) {
    if (!screen) return;
    // Must come before the root is used below, since show() is what creates it.
    if (!isShown()) show();
    auto root = rootViewController();
    if (root->presentedViewController()) {
        fnd::Log::write("HXEWindow: a screen is already presented; refused");
        return;
    }
    root->presentViewController(std::move(screen), animated);
}

void HXEWindow::hide() {
    // Hold ourselves until the end of this call: dropping self_ may release the last owner.
    auto keep = std::move(self_);
    // self_ is already empty here, so isShown() answers false during the rest of the teardown.
    setHidden(true);
    if (isKeyWindow()) resignKeyWindow();
    // The next show() finds no root and builds a fresh one.
    setRootViewController(nullptr);
}

std::shared_ptr<ui::ViewController> HXEWindow::presentedScreen() const {
    // There is no root before the first show or after hide().
    const auto& root = rootViewController();
    return root ? root->presentedViewController() : nullptr;
}
