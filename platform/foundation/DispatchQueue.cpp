/*
 * Runs submitted blocks in order, either on the main run loop or on one worker thread per queue.
 * async() appends to the shared State and wakes work(), which takes one block at a time and runs
 * it with the mutex released, so a block may itself call async(). waitUntilIdle() and the
 * destructor meet the worker through the same mutex, flags and condition variables.
 */
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/RunLoop.h"

namespace fnd {

DispatchQueue::DispatchQueue(std::string label, bool isMain)
    : label_(std::move(label)), isMain_(isMain), state_(std::make_shared<State>()) {}

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue* queue = new DispatchQueue("main", true);
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::create(std::string label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), false));
}

void DispatchQueue::async(std::function<void()> fn) {
    if (!fn) return;
    if (isMain_) {
        RunLoop::main().post(std::move(fn));
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(fn));
        // Started under the lock, so two threads racing on the first call cannot both create a
        // worker.
        if (!worker_.joinable()) worker_ = std::thread(&DispatchQueue::work, state_);
    }
    state_->cv.notify_one();
}

void DispatchQueue::work(const std::shared_ptr<State>& shared) {
    std::shared_ptr<State> state = shared;
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->cv.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
        if (state->blocks.empty()) return;  // stopping, and nothing left to run
        auto block = std::move(state->blocks.front());
        state->blocks.pop_front();
        state->busy = true;
        lock.unlock();
        block();
        block = nullptr;  // captures are released before the queue counts as idle
        lock.lock();
        state->busy = false;
        if (state->blocks.empty()) state->idleCv.notify_all();
    }
}

void DispatchQueue::waitUntilIdle() {
    if (isMain_) {
        if (RunLoop::main().isMainThread()) RunLoop::main().runPending();
        return;
    }
    std::unique_lock lock(state_->mutex);
    // A block waiting for its own queue would wait for itself, since busy stays true until that
    // block returns.
    if (worker_.joinable() && worker_.get_id() == std::this_thread::get_id()) return;
    state_->idleCv.wait(lock, [&] { return state_->blocks.empty() && !state_->busy; });
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();  // destroyed by one of its own blocks: the worker ends on its own
    } else {
        worker_.join();
    }
}

}  // namespace fnd
