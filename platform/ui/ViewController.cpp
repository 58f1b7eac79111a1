/*
 * Runs a screen controller's life: loading its view on demand, reporting appearance changes,
 * presenting and dismissing another controller over it, and passing rotation on. Presenting and
 * dismissing share one pattern: check, mark both controllers as in transition, send the
 * will-callbacks, then start an animation block whose did-stop action clears the marks and sends
 * the did-callbacks. transitioning_ on the presenting controller bars a second transition until
 * that action has run. Ownership runs from presenter to presented, with weak pointers going back.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // The view is shared and may outlive its controller. The back pointer is cleared only if it
    // still names this one, since another controller may have taken the view over.
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view() {
    if (!view_) {
        // An override of loadView must not call view() before it has set a view, or it would enter
        // loadView again. If it sets none, a plain screen-sized view is used. The view and its
        // back pointer are in place before viewDidLoad, so calling view() there simply returns it.
        loadView();
        if (!view_) View::initWithFrame(Screen::mainScreen().bounds()).swap(view_);
        view_->controller_ = this;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view is released from this controller before the new one is taken, which also works
    // when both are the same view. After setting null, the next view() call loads again.
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    auto v = View::initWithFrame(Screen::mainScreen().bounds());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(std::move(v));
}

void ViewController::setTitle(std::string t) {
    title_ = std::move(t);
    // With no item yet there is nothing to update: navigationItem() passes the current title when
    // it makes one.
    if (navigationItem_) navigationItem_->setTitle(title_);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The walk starts at the parent, so a navigation controller doesn't find itself, and the
    // nearest enclosing one wins.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Application::sharedApplication().statusBarOrientation();
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    auto& app = Application::sharedApplication();
    app.setStatusBarHidden(prefersStatusBarHidden(), preferredStatusBarUpdateAnimation());
    app.setStatusBarStyle(preferredStatusBarStyle(), true);
}

void ViewController::setEdgesForExtendedLayout(RectEdge e) {
    edges_ = e;
    if (auto nav = navigationController()) nav->layoutContent();
}

void ViewController::setExtendedLayoutIncludesOpaqueBars(bool b) {
    includesOpaqueBars_ = b;
    if (auto nav = navigationController()) nav->layoutContent();
}

// --- appearance ----------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated call in the same direction stops here, so neither this controller nor its
        // children get a second will-callback. A reversal is let through: Appearing can go
        // straight to Disappearing, and the did-appear callback is then skipped.
        if (appearState_ == Appearing || appearState_ == Appeared) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearState_ = Appearing;
        appearAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearState_ == Disappearing || appearState_ == Disappeared) return;
        appearState_ = Disappearing;
        appearAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& c : childViewControllers()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearState_ == Appearing) {
        // The state settles before the callback runs, so isVisible() and a new transition started
        // there see the final value. The animated flag is the one stored by the matching begin
        // call.
        appearState_ = Appeared;
        viewDidAppear(appearAnimated_);
    } else if (appearState_ == Disappearing) {
        appearState_ = Disappeared;
        viewDidDisappear(appearAnimated_);
    } else {
        return;
    }
    for (auto& c : childViewControllers()) c->endAppearanceTransition();
}

// --- modal presentation --------------------------------------------------------------------

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller || controller.get() == this) return;
    if (presented_ || transitioning_) {
        fnd::Log::write("ViewController: already presenting; presentation refused");
        return;
    }
    if (controller->presenting_.lock() || controller->parent_.lock()) {
        fnd::Log::write("ViewController: the controller is already shown; presentation refused");
        return;
    }
    // Reads view_ directly, so a refused call doesn't load the view as a side effect.
    Window* window = view_ ? view_->window() : nullptr;
    if (!window) {
        fnd::Log::write("ViewController: presenting from a view that is in no window; refused");
        return;
    }
    auto self = weak_from_this();
    // Expired when no shared_ptr owns this controller. The refusals all come before the first
    // state change, so they leave both controllers untouched.
    if (self.expired()) return;

    presented_ = controller;
    controller->presenting_ = self;
    transitioning_ = true;
    controller->beingPresented_ = true;

    auto& pv = controller->view();
    Rect full = window->bounds();
    pv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // An animated presentation starts just below the window: for a window 480 high at y 0, the
    // view starts at y 480 and moves up to 0 in the block below.
    pv->setFrame(animated ? Rect{full.x(), full.maxY(), full.width(), full.height()} : full);
    beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(pv);

    View::beginAnimations("present", nullptr);
    // A duration of 0 still goes through the run loop, so the finish step runs after this method
    // has returned in both cases.
    View::setAnimationDuration(animated ? kTransitionDuration : 0);
    View::setAnimationCurve(AnimationCurve::EaseOut);
    View::setAnimationDidStopSelector(
        [self, controller, animated, completion = std::move(completion)](const std::string&, bool, void*) {
            if (auto me = self.lock()) me->finishPresentation(controller, animated, completion);
        });
    pv->setFrame(full);
    View::commitAnimations();
}

void ViewController::finishPresentation(std::shared_ptr<ViewController> presented, bool,
                                        std::function<void()> completion) {
    // Cleared before the callbacks, so a did-appear callback or the completion may already present
    // or dismiss.
    transitioning_ = false;
    presented->beingPresented_ = false;
    endAppearanceTransition();
    presented->endAppearanceTransition();
    if (completion) completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    if (!presented_) {
        // A controller that presents nothing passes the call to its presenter. If A presents B and
        // B presents C, a call on C goes to B and removes C, and a call on B also removes C, not
        // B.
        if (auto presenting = presenting_.lock()) {
            presenting->dismissViewControllerAnimated(animated, std::move(completion));
            return;
        }
        fnd::Log::write("ViewController: nothing to dismiss");
        return;
    }
    if (transitioning_) {
        fnd::Log::write("ViewController: a transition is running; dismissal refused");
        return;
    }
    auto presented = presented_;
    transitioning_ = true;
    presented->beingDismissed_ = true;
    presented->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);

    // The transition keeps the presented controller until it has finished.
    std::weak_ptr<ViewController> self = weak_from_this();
    View::beginAnimations("dismiss", nullptr);
    View::setAnimationDuration(animated ? kTransitionDuration : 0);
    View::setAnimationCurve(AnimationCurve::EaseIn);
    View::setAnimationDidStopSelector(
        [self, presented, animated, completion = std::move(completion)](const std::string&, bool, void*) mutable {
            if (auto me = self.lock()) {
                me->finishDismissal(presented, animated, std::move(completion));
                return;
            }
            // The presenting controller has gone: finish the presented side alone.
            if (presented->isViewLoaded()) presented->view_->removeFromSuperview();
            presented->presenting_.reset();
            presented->beingDismissed_ = false;
            presented->endAppearanceTransition();
            if (completion) completion();
        });
    if (animated && presented->isViewLoaded()) {
        Rect f = presented->view_->frame();
        // Slides down by the view's own height: y 0 and height 480 end at y 480. Without animation
        // the frame is left alone and the view just goes when the block finishes.
        presented->view_->setFrame({f.x(), f.y() + f.height(), f.width(), f.height()});
    }
    View::commitAnimations();
}

void ViewController::finishDismissal(std::shared_ptr<ViewController> presented, bool,
                                     std::function<void()> completion) {
    // What the presented controller itself presented goes with it.
    for (ViewController* c = presented.get(); c; c = c->presented_.get())
        if (c->isViewLoaded()) c->view_->removeFromSuperview();
    // The by-value argument keeps the presented controller alive while the links are cut. They and
    // transitioning_ are cleared before the did-callbacks, so those can present again.
    presented->presenting_.reset();
    presented_.reset();
    transitioning_ = false;
    presented->beingDismissed_ = false;
    presented->endAppearanceTransition();
    endAppearanceTransition();
    if (completion) completion();
}

// --- rotation ------------------------------------------------------------------------------

void ViewController::rotationWillBegin(InterfaceOrientation o, double d) {
    // The controller hears first, then its children, then what it presents, each passing the call
    // down the same way. The other two phases keep this order.
    willRotateToInterfaceOrientation(o, d);
    for (auto& c : childViewControllers()) c->rotationWillBegin(o, d);
    if (presented_) presented_->rotationWillBegin(o, d);
}

void ViewController::rotationAnimates(InterfaceOrientation o, double d) {
    willAnimateRotationToInterfaceOrientation(o, d);
    for (auto& c : childViewControllers()) c->rotationAnimates(o, d);
    if (presented_) presented_->rotationAnimates(o, d);
}

void ViewController::rotationDidEnd(InterfaceOrientation from) {
    // Unlike the two earlier phases, this one hands on the orientation that was left.
    didRotateFromInterfaceOrientation(from);
    for (auto& c : childViewControllers()) c->rotationDidEnd(from);
    if (presented_) presented_->rotationDidEnd(from);
}

}  // namespace ui
