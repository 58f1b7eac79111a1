/*
 * Keeps a top-level view in step with the application's window list, the key window and its root
 * controller's appearance calls. Showing it registers the window, unhides it, takes a new order
 * stamp and then tells the root controller; hiding gives up key status before the disappearance
 * call. Registration and key status hand over a shared pointer, so both do nothing for a window
 * that no shared_ptr owns.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace ui {

Window::Window(Rect frame) : View(frame) {
    window_ = this;
    View::setHidden(true);
}

Window::~Window() {
    // Subviews may outlive the window (others hold them); they must not point at it.
    for (auto& s : subviews_) s->setWindowRecursive(nullptr);
    window_ = nullptr;
}

std::shared_ptr<Window> Window::initWithFrame(Rect frame) {
    auto w = std::make_shared<Window>(frame);
    w->registerWithApplication();
    return w;
}

void Window::registerWithApplication() {
    if (registered_) return;
    // The lock is null while no shared_ptr owns the window; registered_ then stays false, so a
    // later call can still register it.
    auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
    if (!self) return;
    registered_ = true;
    Application::sharedApplication().addWindow(self);
}

void Window::setWindowLevel(WindowLevel level) { level_ = level; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    // The old controller leaves completely before the new one enters. A hidden window sends no
    // appearance calls here; the new controller gets its call from setHidden(false).
    bool visible = !isHidden();
    if (root_) {
        if (visible) root_->beginAppearanceTransition(false, false);
        if (root_->isViewLoaded()) root_->view()->removeFromSuperview();
        if (visible) root_->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto& v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    if (visible) root_->beginAppearanceTransition(true, false);
    insertSubviewAtIndex(v, 0);
    if (visible) root_->endAppearanceTransition();
}

void Window::rootAppearance(bool appearing) {
    if (!root_) return;
    root_->beginAppearanceTransition(appearing, false);
    root_->endAppearanceTransition();
}

void Window::setHidden(bool h) {
    // A window that is already visible keeps its stamp, so showing it again does not raise it
    // above its equals.
    if (h == isHidden()) return;
    if (!h) registerWithApplication();
    View::setHidden(h);
    auto& app = Application::sharedApplication();
    if (!h) {
        order_ = app.nextOrder_++;
        rootAppearance(true);
    } else {
        if (app.keyWindow().get() == this) app.windowResigned(this);
        rootAppearance(false);
    }
}

void Window::makeKeyAndVisible() {
    registerWithApplication();
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
    if (!self) return;
    Application::sharedApplication().setKeyWindow(self);
}

void Window::resignKeyWindow() {
    auto& app = Application::sharedApplication();
    if (app.keyWindow().get() == this) app.windowResigned(this);
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

ViewController* Window::topViewController() const {
    ViewController* c = root_.get();
    while (c && c->presentedViewController()) c = c->presentedViewController().get();
    return c;
}

Point Window::convertPointToWindow(Point p, const Window* other) const {
    // Only frame origins count: p (5, 5) in a window at (10, 20) is (15, 25) on screen, and (11,
    // 20) relative to another window at (4, 5).
    Point screen{p.x + frame().x(), p.y + frame().y()};
    if (!other) return screen;
    return {screen.x - other->frame().x(), screen.y - other->frame().y()};
}

}  // namespace ui
