/*
 * Bounds the pictures waiting for a serial encoding queue by counting them in a shared,
 * mutex-guarded state. A picture first takes a slot in reserve(), and the slot comes back either
 * after its work has run or through release(). Plain submit() bypasses the count and close()
 * alike.
 */
#include "sdk/capture/EncodeQueue.h"

#include "platform/foundation/DispatchQueue.h"

#include <condition_variable>
#include <mutex>

namespace sdk {

struct EncodeQueue::State {
    Limits limits;
    mutable std::mutex mutex;
    std::condition_variable room;
    int pictures = 0;
    std::size_t bytes = 0;
    bool closed = false;
    Counts counts;

    // The byte limit applies only when something is in flight: with 256 MiB allowed, a 300 MiB
    // picture enters an empty queue, and the next one is refused until it leaves.
    bool full(std::size_t more) const {
        return pictures >= limits.pictures || (pictures > 0 && bytes + more > limits.bytes);
    }
};

EncodeQueue::EncodeQueue(std::string label, Limits limits)
    : state_(std::make_shared<State>()), queue_(fnd::DispatchQueue::create(std::move(label))) {
    state_->limits = limits;
    // With a limit of zero full() would always hold, and a waiting reserve() would sleep until
    // close().
    if (state_->limits.pictures < 1) state_->limits.pictures = 1;
}

EncodeQueue::~EncodeQueue() = default;

bool EncodeQueue::reserve(std::size_t bytes) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    ++s.counts.offered;
    if (s.limits.waitWhenFull) s.room.wait(lock, [&] { return s.closed || !s.full(bytes); });
    if (s.closed || s.full(bytes)) {
        ++s.counts.dropped;
        return false;
    }
    ++s.pictures;
    s.bytes += bytes;
    return true;
}

void EncodeQueue::release(std::size_t bytes) {
    {
        std::lock_guard lock(state_->mutex);
        // The byte count must be the one given to reserve(), or the total drifts.
        --state_->pictures;
        state_->bytes -= bytes;
    }
    state_->room.notify_all();
}

void EncodeQueue::submitReserved(std::size_t bytes, std::function<void()> work) {
    queue_->async([s = state_, bytes, work = std::move(work)] {
        work();
        // Through the state, which outlives this queue's object while its last blocks run.
        {
            std::lock_guard lock(s->mutex);
            --s->pictures;
            s->bytes -= bytes;
        }
        // Wakes every waiter, as each may need a different amount of room.
        s->room.notify_all();
    });
}

bool EncodeQueue::submitPicture(std::size_t bytes, std::function<void()> work) {
    if (!reserve(bytes)) return false;
    submitReserved(bytes, std::move(work));
    return true;
}

void EncodeQueue::submit(std::function<void()> work) { queue_->async(std::move(work)); }

void EncodeQueue::close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->room.notify_all();
}

EncodeQueue::Counts EncodeQueue::counts() const {
    std::lock_guard lock(state_->mutex);
    return state_->counts;
}

int EncodeQueue::picturesInFlight() const {
    std::lock_guard lock(state_->mutex);
    return state_->pictures;
}

}  // namespace sdk
