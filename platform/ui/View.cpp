/*
 * Keeps a tree of views and carries geometry, layout, touches, focus and animation through it.
 * Parents own their children in subviews_, ordered back to front, while superview_ and window_ are
 * plain back pointers that must be cleared whenever a child leaves. Size changes go through
 * setFrame, which resizes the children and marks layout, and a run-loop observer later lays out
 * the marked views from the top down. Setters for frame, alpha and background store the final
 * value at once. Inside an animation block they also record a transition, from which the
 * presentation getters work out what shows now.
 */
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewAnimator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

// Layout passes: one run-loop observer, registered on first need, lays out every window when
// some view asked for it since the last pass.
bool gLayoutRequested = false;

void requestLayoutPass() {
    static bool registered = false;
    gLayoutRequested = true;
    if (registered) return;
    registered = true;
    fnd::RunLoop::main().addObserver([] {
        if (!gLayoutRequested) return;
        // Cleared before the windows are laid out, so a setNeedsLayout made during layout sets it
        // again and gets another pass instead of being lost.
        gLayoutRequested = false;
        for (auto& w : Application::sharedApplication().windows()) w->layoutIfNeeded();
    });
}

}  // namespace

View::View(Rect frame)
    : frame_(frame), bounds_{0, 0, frame.width(), frame.height()}, layer_(std::make_shared<Layer>()) {
    // The layer is shared and may outlive the view, so this plain pointer back is cleared in the
    // destructor.
    layer_->owner_ = this;
}

// Subviews, recognizers and the layer can be held elsewhere and outlive this view. Each has its
// pointer back cleared here, and the subviews also leave the window with their whole subtrees.
View::~View() {
    for (auto& s : subviews_) {
        s->superview_ = nullptr;
        s->setWindowRecursive(nullptr);
    }
    for (auto& r : recognizers_) r->view_ = nullptr;
    layer_->owner_ = nullptr;
}

// --- geometry ------------------------------------------------------------------------------

void View::setFrame(Rect frame) {
    auto& animator = ViewAnimator::shared();
    if (animator.inBlock() && !(frame == frame_)) {
        // Starts from what is on screen, not from frame_, so a view caught in mid-animation goes
        // on from there without a jump. It must run before frame_ is assigned, because
        // presentationFrame falls back to frame_ when nothing is running.
        PropertyAnimation a{PropertyAnimation::Frame, presentationFrame(), frame, 0, 0, {}, {}};
        animator.record(*this, a);
    } else if (!animator.inBlock()) {
        // A plain set outside a block drops frame animations in progress. Otherwise
        // presentationFrame would go on reporting their values over the new one.
        std::erase_if(animations_, [](auto& a) { return a->kind == PropertyAnimation::Frame; });
    }
    Size old = bounds_.size;
    frame_ = frame;
    bounds_.size = frame.size;
    if (!(old == frame.size)) boundsSizeChanged(old);
}

// A change of origin alone shifts the coordinates the subviews are placed in and asks for no
// layout. A change of size keeps the centre: frame (10, 10, 100, 50) given bounds of 60 by 30 has
// centre (60, 35) and becomes (30, 20, 60, 30).
void View::setBounds(Rect bounds) {
    Point c = center();
    Size old = bounds_.size;
    bounds_.origin = bounds.origin;
    if (old == bounds.size) return;
    setFrame({c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()});
}

void View::setCenter(Point c) {
    setFrame({c.x - frame_.width() / 2, c.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

void View::boundsSizeChanged(Size old) {
    // The copy guards against a resized subview changing the list; most views need none.
    const bool any = std::any_of(subviews_.begin(), subviews_.end(),
                                 [](const auto& s) { return s->autoresizingMask_ != ViewAutoresizingNone; });
    if (autoresizesSubviews_ && any) {
        for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) {
            if (s->autoresizingMask_ == ViewAutoresizingNone) continue;
            // Going through setFrame passes the resize on to the child's own subviews, and inside
            // an animation block it animates the child along with its parent.
            s->setFrame(autoresizedFrame(s->frame_, s->autoresizingMask_, old, bounds_.size));
        }
    }
    setNeedsLayout();
}

namespace {
// p in v's bounds coordinates -> its root's coordinates (the window's, when in one).
Point toRoot(const View* v, Point p) {
    // Each step adds the view's place in its parent and takes off its scrolled origin: x = 5 in a
    // view with frame x 10 and bounds x 30 becomes -15 in the parent. The root's own frame is not
    // added, so the result is in the root's coordinates.
    for (; v && v->superview(); v = v->superview()) {
        p.x += v->frame().x() - v->bounds().x();
        p.y += v->frame().y() - v->bounds().y();
    }
    return p;
}
const View* rootOf(const View* v) {
    while (v && v->superview()) v = v->superview();
    return v;
}
Point fromRoot(const View* v, Point p) {
    // The conversion is a pure shift, so finding where v's zero point lands in the root is enough
    // to undo it for every point.
    Point q = toRoot(v, {0, 0});
    return {p.x - q.x, p.y - q.y};
}
}  // namespace

Point View::convertPointToView(Point p, const View* to) const {
    Point r = toRoot(this, p);
    // With no target view the result stays in root coordinates, matching convertPointFromView,
    // which reads its point as root coordinates when given no source.
    if (!to) return r;
    const View* a = rootOf(this);
    const View* b = rootOf(to);
    if (a != b) {  // through the screen: roots are placed by their frames
        r.x += a->frame().x() - b->frame().x();
        r.y += a->frame().y() - b->frame().y();
    }
    return fromRoot(to, r);
}

Point View::convertPointFromView(Point p, const View* from) const {
    if (!from) {
        // Window coordinates of this view's root.
        return fromRoot(this, p);
    }
    return from->convertPointToView(p, this);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    return {convertPointToView(r.origin, to), r.size};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    return {convertPointFromView(r.origin, from), r.size};
}

// --- hierarchy -----------------------------------------------------------------------------

Window* View::window() const { return window_; }

// All insertions end here. The index counts positions before the call, and one past the end is
// clamped, which puts the view in front.
void View::attach(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this) return;
    // No cycles: a superview of this one cannot become its subview.
    for (View* p = this; p; p = p->superview_)
        if (p == view.get()) return;
    // Already a child: this only reorders, with no move callbacks and no layout request.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Removing the view moves later siblings down by one. In [A, B, C], putting A at index 2
        // (just below C) erases index 0, lowers the target to 1 and gives [B, A, C].
        if (index > at) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        return;
    }
    view->willMoveToSuperview(this);
    if (view->superview_) view->removeFromSuperview();
    // Clamped again after the callbacks and the removal above, since these may have changed the
    // list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    view->setWindowRecursive(window_);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) { attach(std::move(view), subviews_.size()); }

void View::insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index) {
    attach(std::move(view), index);
}

// When the sibling is not a child, the search ends at the list's size and the view goes to the
// front, as insertSubviewAboveSubview does too.
void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](auto& s) { return s.get() == sibling; });
    attach(std::move(view), static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [sibling](auto& s) { return s.get() == sibling; });
    std::size_t at = it == subviews_.end() ? subviews_.size()
                                           : static_cast<std::size_t>(it - subviews_.begin()) + 1;
    attach(std::move(view), at);
}

// The local reference keeps the child alive through the last callback, since the list may hold the
// only other one. The "will" calls run while the child is still in the tree, and
// didMoveToSuperview once both its parent and its window are cleared.
void View::detachChild(std::size_t index) {
    auto keep = subviews_[index];
    willRemoveSubview(keep.get());
    keep->willMoveToSuperview(nullptr);
    subviews_.erase(subviews_.begin() + static_cast<std::ptrdiff_t>(index));
    keep->superview_ = nullptr;
    keep->setWindowRecursive(nullptr);
    keep->didMoveToSuperview();
    setNeedsLayout();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](auto& s) { return s.get() == this; });
    if (it == parent->subviews_.end()) return;
    auto keep = *it;  // `this` lives to the end of the call
    parent->detachChild(static_cast<std::size_t>(it - parent->subviews_.begin()));
}

namespace {
// Takes `view` out of `list` to put it back elsewhere; none when it is not there.
std::shared_ptr<View> takeOut(std::vector<std::shared_ptr<View>>& list, const View* view) {
    auto it = std::find_if(list.begin(), list.end(), [view](auto& s) { return s.get() == view; });
    if (it == list.end()) return nullptr;
    auto taken = std::move(*it);
    list.erase(it);
    return taken;
}
}  // namespace

// Changes drawing and hit-test order only: no move callbacks run and no layout is requested. A
// view that is not a child is ignored.
void View::bringSubviewToFront(const View* view) {
    if (auto s = takeOut(subviews_, view)) subviews_.push_back(std::move(s));
}

void View::sendSubviewToBack(const View* view) {
    if (auto s = takeOut(subviews_, view)) subviews_.insert(subviews_.begin(), std::move(s));
}

// A view counts as its own descendant, which endEditing relies on when the view it is called on is
// itself the first responder.
bool View::isDescendantOfView(const View* view) const {
    for (const View* p = this; p; p = p->superview_)
        if (p == view) return true;
    return false;
}

// Depth first, starting with this view, so a parent wins over its children and a back sibling's
// subtree over a front one's.
View* View::viewWithTag(std::int64_t tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

void View::setWindowRecursive(Window* w) {
    if (window_ == w) return;
    // Focus is given up while window_ is still set, so an overridden resignFirstResponder can
    // still reach the window it is leaving.
    if (!w && isFirstResponder()) resignFirstResponder();
    window_ = w;
    for (auto& s : subviews_) s->setWindowRecursive(w);
    // Runs after the subviews have been updated, so the deepest views are told first and the whole
    // subtree already has the new window.
    didMoveToWindow();
}

// --- appearance ----------------------------------------------------------------------------

void View::setBackgroundColor(Color c) {
    auto& animator = ViewAnimator::shared();
    if (animator.inBlock() && !(c == backgroundColor_)) {
        PropertyAnimation a{PropertyAnimation::Background, {}, {}, 0, 0, presentationBackgroundColor(), c};
        animator.record(*this, a);
    } else if (!animator.inBlock()) {
        std::erase_if(animations_, [](auto& a) { return a->kind == PropertyAnimation::Background; });
    }
    backgroundColor_ = c;
}

void View::setAlpha(double a) {
    // Clamping comes before the comparison, so setting 1.5 on an opaque view counts as no change
    // and records no animation.
    a = std::clamp(a, 0.0, 1.0);
    auto& animator = ViewAnimator::shared();
    if (animator.inBlock() && a != alpha_) {
        PropertyAnimation p{PropertyAnimation::Alpha, {}, {}, presentationAlpha(), a, {}, {}};
        animator.record(*this, p);
    } else if (!animator.inBlock()) {
        std::erase_if(animations_, [](auto& p) { return p->kind == PropertyAnimation::Alpha; });
    }
    alpha_ = a;
}

void View::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    if (h && isFirstResponder()) resignFirstResponder();
}

// --- layout --------------------------------------------------------------------------------

void View::setNeedsLayout() {
    needsLayout_ = true;
    requestLayoutPass();
}

void View::layoutIfNeeded() {
    // Pending layout above this view goes first: it may move this one.
    std::vector<View*> chain;
    for (View* p = superview_; p; p = p->superview_)
        if (p->needsLayout_) chain.push_back(p);
    // The chain was gathered from the nearest superview upwards, so it is walked backwards to lay
    // out the outermost first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        View* p = *it;
        // An outer view's layout may already have laid this one out through a nested call.
        if (!p->needsLayout_) continue;
        p->needsLayout_ = false;
        p->inLayout_ = true;
        if (p->controller_) p->controller_->viewWillLayoutSubviews();
        p->layoutSubviews();
        if (p->controller_) p->controller_->viewDidLayoutSubviews();
        p->inLayout_ = false;
    }
    layoutTree();
}

void View::layoutTree() {
    if (needsLayout_) {
        // Cleared first, so a request made by layoutSubviews or the controller for this same view
        // survives to the next pass. Subviews marked during this layout are still reached by the
        // loop below.
        needsLayout_ = false;
        inLayout_ = true;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller_) controller_->viewDidLayoutSubviews();
        inLayout_ = false;
    }
    for (auto& s : std::vector<std::shared_ptr<View>>(subviews_)) s->layoutTree();
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds_.size; }

// The base sizeThatFits returns the current size, so this has an effect only in classes that
// override it. The origin stays where it is.
void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    setFrame({frame_.origin, s});
}

// --- touches -------------------------------------------------------------------------------

bool View::pointInside(Point p) const { return bounds_.contains(p); }

// Tries subviews from front to back and returns the deepest hit, else this view. Points outside
// the bounds are rejected first, so a subview's overhanging part gets no touches. The test uses
// the final alpha_, so a view fading to 0 stops taking touches as soon as the fade is set up.
View* View::hitTest(Point p) {
    if (hidden_ || alpha_ < 0.01 || !userInteraction_) return nullptr;
    if (!pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        Point q{p.x - s->frame_.x() + s->bounds_.x(), p.y - s->frame_.y() + s->bounds_.y()};
        if (View* hit = s->hitTest(q)) return hit;
    }
    return this;
}

void View::touchesBegan(const TouchSet& t, const Event& e) {
    // Unhandled touches climb the superviews until one overrides the method, and are dropped at
    // the root. The other three phases work the same way.
    if (superview_) superview_->touchesBegan(t, e);
}
void View::touchesMoved(const TouchSet& t, const Event& e) {
    if (superview_) superview_->touchesMoved(t, e);
}
void View::touchesEnded(const TouchSet& t, const Event& e) {
    if (superview_) superview_->touchesEnded(t, e);
}
void View::touchesCancelled(const TouchSet& t, const Event& e) {
    if (superview_) superview_->touchesCancelled(t, e);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> r) {
    if (!r) return;
    if (r->view_ == this) return;
    // A recognizer belongs to one view at a time, so adding it here takes it from its previous
    // view, which also resets it.
    if (r->view_) r->view_->removeGestureRecognizer(r.get());
    r->view_ = this;
    recognizers_.push_back(std::move(r));
}

void View::removeGestureRecognizer(GestureRecognizer* r) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(),
                           [r](auto& g) { return g.get() == r; });
    if (it == recognizers_.end()) return;
    // Holds the recognizer through reset(), since the list may have had the last reference.
    auto keep = *it;
    recognizers_.erase(it);
    keep->view_ = nullptr;
    keep->reset();
}

// --- first responder -----------------------------------------------------------------------

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    auto& app = Application::sharedApplication();
    View* current = app.firstResponder();
    if (current == this) return true;
    // Fails for a view that no shared_ptr owns, such as one still in its constructor.
    if (weak_from_this().expired()) return false;
    // The current holder may refuse, and then it keeps the focus and this call fails. It has to
    // let go before the new view is set.
    if (current && !current->resignFirstResponder()) return false;
    app.setFirstResponder(this);
    return true;
}

bool View::resignFirstResponder() {
    if (isFirstResponder()) Application::sharedApplication().setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const { return Application::sharedApplication().firstResponder() == this; }

// True when nothing in this subtree holds focus or when the holder lets go. With force, a refusal
// is overridden by clearing the first responder directly, and the result is still true.
bool View::endEditing(bool force) {
    View* fr = Application::sharedApplication().firstResponder();
    if (!fr || !fr->isDescendantOfView(this)) return true;
    bool resigned = fr->resignFirstResponder();
    if (!resigned && force) Application::sharedApplication().setFirstResponder(nullptr);
    return resigned || force;
}

// --- animations ----------------------------------------------------------------------------

void View::beginAnimations(const std::string& id, void* context) { ViewAnimator::shared().begin(id, context); }
void View::setAnimationDuration(double s) { ViewAnimator::shared().setDuration(s); }
void View::setAnimationDelay(double s) { ViewAnimator::shared().setDelay(s); }
void View::setAnimationCurve(AnimationCurve c) { ViewAnimator::shared().setCurve(c); }
void View::setAnimationDelegate(std::weak_ptr<void> d) { ViewAnimator::shared().setDelegate(std::move(d)); }
void View::setAnimationDidStopSelector(DidStop a) { ViewAnimator::shared().setDidStop(std::move(a)); }
void View::setAnimationWillStartSelector(std::function<void(const std::string&, void*)> a) {
    ViewAnimator::shared().setWillStart(std::move(a));
}
void View::commitAnimations() { ViewAnimator::shared().commit(); }
bool View::areAnimationsEnabled() { return ViewAnimator::shared().enabled(); }
void View::setAnimationsEnabled(bool e) { ViewAnimator::shared().setEnabled(e); }

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    // The settings apply to the block opened here, so they must come after begin and before the
    // changes. Setters called inside animations() record into it until the commit.
    beginAnimations("", nullptr);
    setAnimationDuration(duration);
    setAnimationDelay(delay);
    if (completion)
        setAnimationDidStopSelector(
            [completion = std::move(completion)](const std::string&, bool finished, void*) {
                completion(finished);
            });
    if (animations) animations();
    commitAnimations();
}

namespace {
// The newest animation of `kind` with its eased progress now; none once that one has finished.
struct Running {
    const View::PropertyAnimation* animation = nullptr;
    double t = 0;
};

Running running(const std::vector<std::shared_ptr<View::PropertyAnimation>>& list, View::PropertyAnimation::Kind kind) {
    if (list.empty()) return {};
    double now = fnd::RunLoop::main().now();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->kind != kind) continue;
        // Once the newest has finished, the stored value shows, and any older animation of this
        // kind is not consulted.
        if (ViewAnimator::finished(**it, now)) return {};
        return {it->get(), ViewAnimator::progress(**it, now)};
    }
    return {};
}
}  // namespace

Rect View::presentationFrame() const {
    auto [a, t] = running(animations_, PropertyAnimation::Frame);
    return a ? ViewAnimator::lerp(a->fromRect, a->toRect, t) : frame_;
}

Rect View::presentationBounds() const {
    Rect f = presentationFrame();
    // Only the size follows a frame animation; the origin is the stored one.
    return {bounds_.origin, f.size};
}

double View::presentationAlpha() const {
    auto [a, t] = running(animations_, PropertyAnimation::Alpha);
    // During a fade from 1 to 0, alpha_ is already 0, while a progress of 0.25 gives 1 + (0 - 1) *
    // 0.25 = 0.75 here.
    return a ? a->fromValue + (a->toValue - a->fromValue) * t : alpha_;
}

Color View::presentationBackgroundColor() const {
    auto [a, t] = running(animations_, PropertyAnimation::Background);
    return a ? ViewAnimator::lerp(a->fromColor, a->toColor, t) : backgroundColor_;
}

bool View::hasRunningAnimations() const {
    double now = fnd::RunLoop::main().now();
    for (auto& a : animations_)
        if (!ViewAnimator::finished(*a, now)) return true;
    return false;
}

}  // namespace ui
