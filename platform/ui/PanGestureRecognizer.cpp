/*
 * Turns touch events into a pan by following the centroid of the fingers in window coordinates.
 * Translation is the centroid's distance from origin_ plus a base the caller may set, and velocity
 * comes from the last two samples. The base class updates its touches first in each handler, so a
 * centroid needed from before the change is read ahead of that call.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/foundation/RunLoop.h"

#include <cmath>

namespace ui {

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    Point before = centroidInWindow();
    bool first = numberOfTouches() == 0;
    GestureRecognizer::touchesBegan(touches, event);
    Point c = centroidInWindow();
    if (first) {
        origin_ = c;
        translationBase_ = {};
        velocity_ = {};
    } else {
        // Another finger moves the centroid, not the gesture.
        origin_.x += c.x - before.x;
        // A finger at (100, 100) joined by one at (200, 100) moves the centroid to (150, 100);
        // origin_ shifts by the same 50, so the translation stays put.
        origin_.y += c.y - before.y;
    }
    lastPoint_ = c;
    lastTime_ = fnd::RunLoop::main().now();
    // Extra fingers fail the gesture only before it begins.
    if (numberOfTouches() > maxTouches_ && state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    Point c = centroidInWindow();
    double now = fnd::RunLoop::main().now();
    double dt = now - lastTime_;
    // Two events at the same time keep the earlier velocity and avoid dividing by zero.
    if (dt > 0) velocity_ = {(c.x - lastPoint_.x) / dt, (c.y - lastPoint_.y) / dt};
    lastPoint_ = c;
    lastTime_ = now;
    switch (state()) {
        case GestureRecognizerState::Possible:
            // A move of (6, 8) is exactly 10 points and begins the pan. origin_ is not moved then,
            // so the first translation includes that distance.
            if (numberOfTouches() >= minTouches_ &&
                std::hypot(c.x - origin_.x, c.y - origin_.y) >= kHysteresis)
                setState(GestureRecognizerState::Began);
            break;
        case GestureRecognizerState::Began:
        case GestureRecognizerState::Changed:
            setState(GestureRecognizerState::Changed);
            break;
        default:
            break;
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    Point before = centroidInWindow();
    GestureRecognizer::touchesEnded(touches, event);
    if (numberOfTouches() > 0) {
        Point c = centroidInWindow();
        // While fingers remain, lifting one shifts origin_ with the centroid and the pan goes on.
        origin_.x += c.x - before.x;
        origin_.y += c.y - before.y;
        return;
    }
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Ended);
    else if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesCancelled(touches, event);
    if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    else if (state() == GestureRecognizerState::Possible)
        setState(GestureRecognizerState::Failed);
}

Point PanGestureRecognizer::translationInView(const View*) const {
    Point c = centroidInWindow();
    return {c.x - origin_.x + translationBase_.x, c.y - origin_.y + translationBase_.y};
}

void PanGestureRecognizer::setTranslation(Point t, const View*) {
    translationBase_ = t;
    // Measuring restarts at the current centroid, so translationInView() returns t until the next
    // move.
    origin_ = centroidInWindow();
}

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

// origin_ needs no clearing, since the next first touch sets it.
void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    translationBase_ = {};
    velocity_ = {};
}

}  // namespace ui
