#include "platform/foundation/Timer.h"

#include <utility>

namespace fnd {
namespace {
constexpr double kMinInterval = 0.0001;
}

Timer::Timer(double interval, bool repeats, Callback fn)
    : interval_(interval > 0 ? interval : kMinInterval), repeats_(repeats), fn_(std::move(fn)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Callback fn) {
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(fn)));
    timer->cadence_ = Cadence(RunLoop::main().now(), timer->interval_, 1);
    timer->arm(timer->cadence_.firstSlot());
    return timer;
}

void Timer::arm(double at) {
    pending_ = RunLoop::main().schedule(at, [self = shared_from_this()] { self->onScheduledFire(); });
}

void Timer::onScheduledFire() {
    pending_ = 0;
    if (!valid_) return;
    if (repeats_) arm(cadence_.next(RunLoop::main().now()));
    runCallback();
    if (!repeats_) invalidate();
}

void Timer::runCallback() {
    if (!fn_ || firing_) return;
    firing_ = true;
    fn_(*this);
    firing_ = false;
    // Invalidated from inside its own callback: the target can go now that the call is over.
    if (!valid_) dropCallback();
}

void Timer::dropCallback() {
    // Emptied before the old callback is destroyed: what it captured may be the last owner of
    // an object that invalidates this timer from its destructor.
    Callback dead = std::move(fn_);
    fn_ = nullptr;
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
    if (RunLoop::Id id = std::exchange(pending_, 0)) RunLoop::main().cancel(id);
    if (!firing_) dropCallback();
}

}  // namespace fnd
