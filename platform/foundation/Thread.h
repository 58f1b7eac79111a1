#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace fnd {

// A background thread with cooperative cancellation. The body (and what it captures, its target)
// is kept until the body returns. The thread is detached from its owner's lifetime: the Thread
// object stays alive while the body runs. start() runs the body once; later calls do nothing.
class Thread : public std::enable_shared_from_this<Thread> {
public:
    using Body = std::function<void(Thread&)>;

    static std::shared_ptr<Thread> create(Body body);

    void start();
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    // Blocks until the body has returned and released what it captured and its system thread
    // has ended (tests and orderly shutdown). From the body itself it returns at once.
    void join();

    ~Thread();

private:
    explicit Thread(Body body);

    Body body_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace fnd
