#include "platform/foundation/Timer.h"

#include <cmath>

namespace fnd {
namespace {
constexpr double kMinInterval = 0.0001;
}

Timer::Timer(double interval, bool repeats, Callback fn)
    : interval_(interval > 0 ? interval : kMinInterval), repeats_(repeats), fn_(std::move(fn)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback fn) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(fn)));
    timer->start_ = RunLoop::main().now();
    timer->arm(timer->start_ + timer->interval_);
    return timer;
}

void Timer::arm(double at) {
    pending_ = RunLoop::main().schedule(at, [self = shared_from_this()] { self->onScheduledFire(); });
}

void Timer::onScheduledFire() {
    pending_ = 0;
    if (!valid_) return;
    if (repeats_) {
        // Next slot after now: a late real-clock wake skips the slots it missed.
        const double now = RunLoop::main().now();
        ++fired_;
        double next = start_ + double(fired_ + 1) * interval_;
        if (next <= now) {
            fired_ = std::uint64_t(std::floor((now - start_) / interval_));
            next = start_ + double(fired_ + 1) * interval_;
        }
        arm(next);
    }
    runCallback();
    if (!repeats_) invalidate();
}

void Timer::runCallback() {
    if (!fn_ || firing_) return;
    firing_ = true;
    fn_(*this);
    firing_ = false;
    // Invalidated from inside its own callback: the target can go now that the call is over.
    if (!valid_) fn_ = nullptr;
}

void Timer::fire() {
    if (!valid_) return;
    auto keep = weak_from_this().lock();
    runCallback();
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    auto keep = weak_from_this().lock();  // cancelling may drop the run loop's hold
    valid_ = false;
    if (pending_) {
        RunLoop::Id id = pending_;
        pending_ = 0;
        RunLoop::main().cancel(id);
    }
    if (!firing_) fn_ = nullptr;
}

}  // namespace fnd
