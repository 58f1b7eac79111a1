/*
 * Counts taps over successive touch sequences and ends the gesture once enough have been seen. The
 * first finger down fixes a start point, later movement is measured from it, and a tap counts when
 * the last finger lifts. Each touch handler calls the base class before it looks at state(), and
 * goes no further unless that is still Possible.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace ui {

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    double now = fnd::RunLoop::main().now();
    // A further tap must come soon after the last one.
    if (tapsSeen_ > 0 && numberOfTouches() == 0 && now - lastUp_ > kMaximumTapInterval) {
        tapsSeen_ = 0;
        maxTouches_ = 0;
    }
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != GestureRecognizerState::Possible) return;
    maxTouches_ = std::max(maxTouches_, numberOfTouches());
    if (numberOfTouches() > touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    Point c = centroidInWindow();
    // Set by the first tap only, so later taps are measured from it too: after (100, 100), a
    // one-finger tap at (108, 108) is 11.3 points away and fails.
    if (tapsSeen_ == 0 && numberOfTouches() == 1) start_ = c;
    if (std::hypot(c.x - start_.x, c.y - start_.y) > kAllowableMovement && numberOfTouches() == 1)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if (state() != GestureRecognizerState::Possible) return;
    Point c = centroidInWindow();
    if (std::hypot(c.x - start_.x, c.y - start_.y) > kAllowableMovement)
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (state() != GestureRecognizerState::Possible || numberOfTouches() > 0) return;
    // Compares the most fingers down at once during this tap, so they may lift one by one.
    if (maxTouches_ != touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    ++tapsSeen_;
    maxTouches_ = 0;
    lastUp_ = fnd::RunLoop::main().now();
    // Short of the required taps the state stays Possible and the next touch continues the count.
    if (tapsSeen_ >= taps_) setState(GestureRecognizerState::Ended);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
    GestureRecognizer::touchesCancelled(touches, event);
    if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    tapsSeen_ = 0;
    maxTouches_ = 0;
}

}  // namespace ui
