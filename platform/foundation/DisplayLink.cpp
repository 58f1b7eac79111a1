/*
 * Builds a repeating tick out of one-shot run loop items: arm() schedules a single item, and
 * onTick() arms the next one from the cadence before it calls the action. The scheduled item's
 * capture owns the link, so an added link stays alive while a tick is pending.
 */
#include "platform/foundation/DisplayLink.h"

#include <utility>

namespace fnd {

DisplayLink::DisplayLink(Action action) : action_(std::move(action)) {}

std::shared_ptr<DisplayLink> DisplayLink::create(Action action) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(action)));
}

void DisplayLink::addToRunLoop(RunLoop& loop) {
    if (!valid_ || added_) return;
    added_ = true;
    loop_ = &loop;
    rebase(loop.now());
}

void DisplayLink::rebase(double from) {
    cadence_ = Cadence(from, 1, fps_);
    arm(cadence_.firstSlot());
}

void DisplayLink::arm(double at) {
    pending_ = loop_->schedule(at, [self = shared_from_this()] { self->onTick(); });
}

void DisplayLink::onTick() {
    pending_ = 0;
    if (!valid_) return;
    const double now = loop_->now();
    // Armed before the action runs, so an action that invalidates the link or changes its rate
    // finds a pending item to cancel.
    arm(cadence_.next(now));
    if (paused_ || !action_ || firing_) return;
    timestamp_ = now;
    firing_ = true;
    action_(*this);
    firing_ = false;
    // An invalidate() made from inside the action leaves the running function object alone; it is
    // released here instead.
    if (!valid_) action_ = nullptr;
}

void DisplayLink::invalidate() {
    auto keep = weak_from_this().lock();  // cancelling may drop the run loop's hold
    valid_ = false;
    if (RunLoop::Id id = std::exchange(pending_, 0)) loop_->cancel(id);
    if (!firing_) action_ = nullptr;
}

void DisplayLink::setPreferredFramesPerSecond(int fps) {
    if (fps <= 0) fps = 60;  // zero asks for the display's own rate
    if (fps == fps_) return;
    fps_ = fps;
    if (valid_ && added_ && pending_) {
        auto keep = shared_from_this();
        loop_->cancel(std::exchange(pending_, 0));
        rebase(loop_->now());
    }
}

}  // namespace fnd
