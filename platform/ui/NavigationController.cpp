/*
 * Keeps a stack of controllers and shows the view of the last one beneath a navigation bar.
 * Changing the stack goes through showTop(), which inserts the top view, hands its navigation item
 * to the bar and ends in layoutContent(). Before the controller's own view is loaded only the
 * stack changes; loadView() then shows whatever is on top. Push and pop wrap the view change in
 * appearance calls when the controller is visible.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

namespace ui {

NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()) {}
NavigationController::~NavigationController() = default;

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(
    std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    // The root is set after construction because setRootViewController() calls shared_from_this(),
    // which needs an owning shared_ptr to exist already.
    nav->setRootViewController(std::move(root));
    return nav;
}

void NavigationController::setRootViewController(std::shared_ptr<ViewController> root) {
    for (auto& c : stack_) {
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
        c->setParentViewController(nullptr);
    }
    stack_.clear();
    if (!root) return;
    root->setParentViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    stack_.push_back(std::move(root));
    if (isViewLoaded()) showTop(false);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::loadView() {
    auto v = View::initWithFrame(Screen::mainScreen().bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    v->setClipsToBounds(true);
    setView(v);
    // The bar has to be a subview before showTop() runs, since the top view is inserted below it.
    v->addSubview(bar_);
    showTop(false);
}

void NavigationController::viewWillAppear(bool) { layoutContent(); }

// With 320 by 568 bounds, a 20 point status bar and the bar shown, top is 64 and the frame is {0,
// 64, 320, 504}. A controller that extends under the top edge gets the full bounds instead,
// provided the bar is hidden or translucent or the controller accepts opaque bars.
Rect NavigationController::contentFrame() const {
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds()
                            : Screen::mainScreen().bounds();
    double statusBar = Application::sharedApplication().statusBarFrame().height();
    double top = statusBar + (barHidden_ ? 0 : NavigationBar::kHeight);
    auto topVC = topViewController();
    bool under = topVC && (topVC->edgesForExtendedLayout() & RectEdgeTop) &&
                 (barHidden_ || bar_->isTranslucent() || topVC->extendedLayoutIncludesOpaqueBars());
    if (under) return b;
    return {b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top)};
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    double statusBar = Application::sharedApplication().statusBarFrame().height();
    // The frame is set even while the bar is hidden, so it is already in place when shown again.
    bar_->setFrame({b.x(), b.y() + statusBar, b.width(), NavigationBar::kHeight});
    bar_->setHidden(barHidden_);
    if (auto top = topViewController()) {
        auto& v = top->view();
        v->setFrame(contentFrame());
        v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    }
}

void NavigationController::showTop(bool) {
    auto top = topViewController();
    auto& container = view();
    if (!top) {
        bar_->setTopItem(nullptr);
        return;
    }
    auto& v = top->view();
    if (v->superview() != container.get()) container->insertSubviewBelowSubview(v, bar_.get());
    bar_->setTopItem(top->navigationItem());
    layoutContent();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    // Refusing a controller that has a parent also stops the same one from being stacked twice.
    if (!controller || controller->parentViewController()) return;
    auto old = topViewController();
    // Visibility is read once, so every begin call below is matched by its end call. The old top
    // is likewise taken before push_back() changes what topViewController() returns.
    bool visible = isVisible();
    if (old && visible) old->beginAppearanceTransition(false, animated);
    controller->setParentViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    stack_.push_back(controller);
    if (visible) controller->beginAppearanceTransition(true, animated);
    if (isViewLoaded()) {
        if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
        showTop(animated);
    }
    if (old && visible) old->endAppearanceTransition();
    if (visible) controller->endAppearanceTransition();
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped, so a top controller always remains after pop_back().
    if (stack_.size() < 2) return nullptr;
    // This reference keeps the popped controller alive through the transition and is handed to the
    // caller.
    auto gone = stack_.back();
    bool visible = isVisible();
    if (visible) gone->beginAppearanceTransition(false, animated);
    stack_.pop_back();
    auto top = topViewController();
    if (visible) top->beginAppearanceTransition(true, animated);
    if (gone->isViewLoaded()) gone->view()->removeFromSuperview();
    if (isViewLoaded()) showTop(animated);
    // With its parent cleared, the controller can be pushed again.
    gone->setParentViewController(nullptr);
    if (visible) gone->endAppearanceTransition();
    if (visible) top->endAppearanceTransition();
    return gone;
}

}  // namespace ui
