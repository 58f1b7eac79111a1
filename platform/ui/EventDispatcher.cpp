/*
 * Turns screen-point touches and keyboard input into calls on gesture recognisers, views and the
 * first responder. A hit test at touch-down fixes the touch's view, window and recogniser list in
 * a map keyed by touch id; later moves, the release or a cancel look that entry up and pass
 * through one delivery routine. The last release is remembered beyond its touch, so the next touch
 * can count as a second tap. The injector builds taps and drags from the same calls.
 */
#include "platform/ui/EventDispatcher.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace ui {
namespace {

struct Hit {
    std::shared_ptr<Window> window;
    View* view = nullptr;
};

Hit findHit(Point screen) {
    auto wins = Application::sharedApplication().visibleWindows();
    // Walked from the back, so where windows overlap the one later in the list gets the touch.
    for (auto it = wins.rbegin(); it != wins.rend(); ++it) {
        auto& w = *it;
        Point local{screen.x - w->frame().x(), screen.y - w->frame().y()};
        if (View* v = w->hitTest(local)) return {w, v};
    }
    return {};
}

// A control's own tap wins over a one-finger single-tap recogniser of a view above it.
bool tapYieldsToControl(const GestureRecognizer& r, View* hit) {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&r);
    if (!tap || tap->numberOfTapsRequired() != 1 || tap->numberOfTouchesRequired() != 1) return false;
    // The walk stops below the recogniser's own view, so a tap recogniser attached to the control
    // itself still gets the touch. A disabled control or read-only text view is passed over, and
    // one further up may still claim the tap.
    for (View* v = hit; v && v != r.view(); v = v->superview()) {
        if (auto* c = dynamic_cast<Control*>(v); c && c->isEnabled()) return true;
        if (auto* t = dynamic_cast<TextView*>(v); t && t->isEditable()) return true;
    }
    return false;
}

}  // namespace

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

View* EventDispatcher::hitTest(Point screenPoint) const { return findHit(screenPoint).view; }

bool EventDispatcher::touchDown(Point p, int id) {
    if (touches_.count(id)) return false;
    Hit hit = findHit(p);
    if (!hit.view) return false;
    auto view = hit.view->shared_from_this();
    auto touch = std::make_shared<Touch>();
    touch->id_ = id;
    touch->view_ = view;
    touch->window_ = hit.window.get();
    touch->windowHold_ = hit.window;
    Point local{p.x - hit.window->frame().x(), p.y - hit.window->frame().y()};
    touch->location_ = touch->previous_ = local;

    double now = fnd::RunLoop::main().now();
    bool near = std::hypot(p.x - lastTap_.at.x, p.y - lastTap_.at.y) <= TapGestureRecognizer::kAllowableMovement;
    // Time runs from the last release, and a negative time means there is none to follow. After a
    // release with count 1, a touch soon enough and near enough gets 2; a late or distant one
    // starts again at 1.
    touch->tapCount_ = (lastTap_.time >= 0 && now - lastTap_.time <= TapGestureRecognizer::kMaximumTapInterval && near)
                           ? lastTap_.count + 1
                           : 1;

    Active a;
    a.touch = touch;
    // Goes from the hit view outwards, so inner recognisers hear each phase first. The list is
    // fixed here: a recogniser added during the touch does not hear it.
    for (View* v = hit.view; v; v = v->superview())
        for (auto& r : v->gestureRecognizers())
            if (r->isEnabled() && !tapYieldsToControl(*r, hit.view)) a.recognizers.push_back(r);
    auto& stored = touches_[id] = std::move(a);
    deliver(stored, TouchPhase::Began, local);
    return true;
}

bool EventDispatcher::touchMove(Point p, int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return false;
    Window* w = it->second.touch->window_;
    deliver(it->second, TouchPhase::Moved, {p.x - w->frame().x(), p.y - w->frame().y()});
    return true;
}

bool EventDispatcher::touchUp(Point p, int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return false;
    Window* w = it->second.touch->window_;
    Point local{p.x - w->frame().x(), p.y - w->frame().y()};
    Active a = std::move(it->second);
    touches_.erase(it);
    // Recorded before delivery, so a handler that calls cancelAll also clears this tap.
    lastTap_ = {fnd::RunLoop::main().now(), p, a.touch->tapCount_};
    deliver(a, TouchPhase::Ended, local);
    return true;
}

bool EventDispatcher::touchCancel(int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return false;
    Active a = std::move(it->second);
    touches_.erase(it);
    deliver(a, TouchPhase::Cancelled, a.touch->location_);
    return true;
}

// Looks up the first entry anew each round, because handlers may change the map. touchCancel
// removes the entry before it delivers, which lets the loop end.
void EventDispatcher::cancelAll() {
    while (!touches_.empty()) touchCancel(touches_.begin()->first);
    lastTap_ = {};
}

void EventDispatcher::deliver(Active& a, TouchPhase phase, Point local) {
    auto touch = a.touch;  // the lists below may drop the active entry
    touch->previous_ = phase == TouchPhase::Began ? local : touch->location_;
    touch->location_ = local;
    touch->phase_ = phase;
    touch->timestamp_ = fnd::RunLoop::main().now();

    Event ev;
    ev.timestamp_ = touch->timestamp_;
    for (auto& [_, other] : touches_) ev.all_.push_back(other.touch);
    // An ending touch has already left the map, so it is added by hand.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) ev.all_.push_back(touch);
    TouchSet set{touch};

    auto recognizers = a.recognizers;
    for (auto& r : recognizers) {
        if (!r->view()) continue;  // removed from its view meanwhile
        switch (phase) {
            case TouchPhase::Began: r->touchesBegan(set, ev); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: r->touchesMoved(set, ev); break;
            case TouchPhase::Ended: r->touchesEnded(set, ev); break;
            case TouchPhase::Cancelled: r->touchesCancelled(set, ev); break;
        }
    }
    bool taken = false;
    for (auto& r : recognizers)
        if (r->hasRecognized() && r->cancelsTouchesInView()) taken = true;

    View* view = touch->view_.get();
    // The view is cut off once. If a recogniser recognises on the third move, the view has heard
    // the beginning and two moves, now hears touchesCancelled, and hears nothing after that. If
    // recognition comes with the release, touchesCancelled takes the place of touchesEnded.
    if (taken && !a.cancelledToView) {
        a.cancelledToView = true;
        // The view heard this touch begin unless a recogniser took it at once.
        if (phase != TouchPhase::Began) {
            touch->phase_ = TouchPhase::Cancelled;
            view->touchesCancelled(set, ev);
        }
    } else if (!a.cancelledToView) {
        switch (phase) {
            case TouchPhase::Began: view->touchesBegan(set, ev); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: view->touchesMoved(set, ev); break;
            case TouchPhase::Ended: view->touchesEnded(set, ev); break;
            case TouchPhase::Cancelled: view->touchesCancelled(set, ev); break;
        }
    }

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // A recogniser tracking two fingers still has one when the first lifts, so its reset waits
        // for the second. One still in Possible is left as it is.
        for (auto& r : recognizers)
            if (r->numberOfTouches() == 0 && r->state() != GestureRecognizerState::Possible) r->reset();
        touch->view_.reset();
        touch->windowHold_.reset();
    }
}

bool EventDispatcher::typeText(const std::string& text) {
    auto* tv = dynamic_cast<TextView*>(Application::sharedApplication().firstResponder());
    if (!tv || !tv->isEditable()) return false;
    tv->insertText(text);
    return true;
}

bool EventDispatcher::typeBackspace() {
    auto* tv = dynamic_cast<TextView*>(Application::sharedApplication().firstResponder());
    if (!tv || !tv->isEditable()) return false;
    tv->deleteBackward();
    return true;
}

bool EventDispatcher::keyDown(const KeyPress& key) {
    auto* tv = dynamic_cast<TextView*>(Application::sharedApplication().firstResponder());
    // Unlike typing, this has no editable check: a read-only text view is offered the key too.
    return tv && tv->keyDown(key);
}

TouchInjector::TouchInjector() : d_(Application::sharedApplication().eventDispatcher()) {}
bool TouchInjector::down(Point p, int id) { return d_.touchDown(p, id); }
bool TouchInjector::move(Point p, int id) { return d_.touchMove(p, id); }
bool TouchInjector::up(Point p, int id) { return d_.touchUp(p, id); }
bool TouchInjector::cancel(int id) { return d_.touchCancel(id); }

bool TouchInjector::tap(Point p) {
    if (!down(p)) return false;
    return up(p);
}

bool TouchInjector::drag(Point from, Point to, int steps) {
    if (!down(from)) return false;
    // A count below 1 becomes 1. From x 0 to 100 in 5 steps the moves land at 20, 40, 60, 80 and
    // 100, so the release adds no further motion.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    return up(to);
}

bool TouchInjector::tapView(const View& view) {
    Window* w = view.window();
    if (!w) return false;
    Rect b = view.bounds();
    // Converting to a null view gives window coordinates; the window's origin is added because
    // touchDown takes screen points. The usual hit test applies, so a view lying on top may
    // receive the tap.
    Point inWindow = view.convertPointToView({b.midX(), b.midY()}, nullptr);
    return tap({inWindow.x + w->frame().x(), inWindow.y + w->frame().y()});
}

}  // namespace ui
