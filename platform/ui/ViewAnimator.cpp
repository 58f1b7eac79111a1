/*
 * Times and interpolates view changes made between begin and commit. begin pushes a block on a
 * stack, the setters edit the top block, and record files a change in both that block and the
 * view's own list. commit pops the top block, stamps its changes from the run loop's clock and
 * schedules its callbacks. progress and lerp then turn a moment into an in-between value.
 */
#include "platform/ui/ViewAnimator.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace ui {

ViewAnimator& ViewAnimator::shared() {
    static ViewAnimator animator;
    return animator;
}

void ViewAnimator::begin(const std::string& id, void* context) {
    Block b;
    b.id = id;
    b.context = context;
    blocks_.push_back(std::move(b));
}

void ViewAnimator::setDuration(double d) {
    if (!blocks_.empty()) blocks_.back().duration = std::max(0.0, d);
}
void ViewAnimator::setDelay(double d) {
    if (!blocks_.empty()) blocks_.back().delay = std::max(0.0, d);
}
void ViewAnimator::setCurve(AnimationCurve c) {
    if (!blocks_.empty()) blocks_.back().curve = c;
}
void ViewAnimator::setDelegate(std::weak_ptr<void> d) {
    if (blocks_.empty()) return;
    // Read before the move below empties d. An empty or already expired pointer counts as no
    // delegate, so the callbacks then run ungated.
    blocks_.back().hasDelegate = !d.expired();
    blocks_.back().delegate = std::move(d);
}
void ViewAnimator::setDidStop(View::DidStop fn) {
    if (!blocks_.empty()) blocks_.back().didStop = std::move(fn);
}
void ViewAnimator::setWillStart(std::function<void(const std::string&, void*)> fn) {
    if (!blocks_.empty()) blocks_.back().willStart = std::move(fn);
}

// Needs an open block. The view and the block share one object, so the timing written at commit
// shows through the view's list too.
void ViewAnimator::record(View& view, View::PropertyAnimation anim) {
    auto a = std::make_shared<View::PropertyAnimation>(anim);
    // Timing is filled in at commit; until then the change shows its start value.
    a->start = 1e300;
    auto& list = view.animations_;
    double now = fnd::RunLoop::main().now();
    // Drops what has ended: start 10 with duration 0.2 goes from 10.2 on. Uncommitted changes
    // stay, their start being far beyond now.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [now](auto& p) { return finished(*p, now); }),
               list.end());
    list.push_back(a);
    blocks_.back().pending.push_back(std::move(a));
}

void ViewAnimator::commit() {
    if (blocks_.empty()) return;
    Block b = std::move(blocks_.back());
    blocks_.pop_back();
    auto& loop = fnd::RunLoop::main();
    double now = loop.now();
    double start = now + b.delay;
    for (auto& a : b.pending) {
        a->start = start;
        a->duration = b.duration;
        a->curve = b.curve;
    }
    // Tested when a callback runs, not at commit, so a delegate that dies in between silences it.
    auto gate = [hasDelegate = b.hasDelegate, delegate = b.delegate] {
        return !hasDelegate || !delegate.expired();
    };
    if (b.willStart) {
        loop.schedule(start, [gate, fn = b.willStart, id = b.id, ctx = b.context] {
            if (gate()) fn(id, ctx);
        });
    }
    if (b.didStop) {
        loop.schedule(start + b.duration, [gate, fn = b.didStop, id = b.id, ctx = b.context] {
            if (gate()) fn(id, true, ctx);
        });
    }
}

double ViewAnimator::progress(const View::PropertyAnimation& a, double now) {
    if (now <= a.start) return 0;
    if (a.duration <= 0 || now >= a.start + a.duration) return 1;
    double t = (now - a.start) / a.duration;
    // At t = 0.25 EaseIn gives 0.0625, EaseOut 0.4375 and EaseInOut 0.15625.
    switch (a.curve) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
        case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

Rect ViewAnimator::lerp(const Rect& a, const Rect& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return {m(a.x(), b.x()), m(a.y(), b.y()), m(a.width(), b.width()), m(a.height(), b.height())};
}

Color ViewAnimator::lerp(const Color& a, const Color& b, double t) {
    auto m = [t](double x, double y) { return x + (y - x) * t; };
    return {m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue), m(a.alpha, b.alpha)};
}

}  // namespace ui
