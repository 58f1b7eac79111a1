#include "platform/foundation/Thread.h"

namespace fnd {

Thread::Thread(Body body) : body_(std::move(body)) {}

std::shared_ptr<Thread> Thread::create(Body body) {
    return std::shared_ptr<Thread>(new Thread(std::move(body)));
}

void Thread::start() {
    if (thread_.joinable() || finished_.load() || executing_.load()) return;
    executing_.store(true);
    thread_ = std::thread([self = shared_from_this()]() mutable {
        if (self->body_) self->body_(*self);
        self->body_ = nullptr;  // the target goes as soon as the body is done
        self->executing_.store(false);
        self->finished_.store(true);
        self->finished_.notify_all();
        // Dropping `self` may destroy the Thread here, on its own thread: see ~Thread.
        self.reset();
    });
}

void Thread::join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    // The caller holds this Thread, so the body's thread is never its last owner now (which
    // would detach it): the system thread is joined, not only waited for.
    thread_.join();
}

Thread::~Thread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the last owner was the body's own thread, which is ending
    } else {
        thread_.join();
    }
}

}  // namespace fnd
