#pragma once
#include "platform/foundation/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fnd {

// The main thread's run loop. Everything scheduled on it (timers, display-link ticks, main-queue
// blocks, animation ends, layout passes) runs on the thread that drives it, in time order; items
// due at the same instant run in the order they were scheduled. Only post(), stop(), now() and
// isMainThread() may be called off the main thread; clocks are installed during set-up.
class RunLoop {
public:
    using Id = std::uint64_t;

    static RunLoop& main();

    // The clock in force. Installing a manual clock makes advance() the only way time moves.
    void setClock(std::shared_ptr<Clock> clock);
    const Clock& clock() const;
    double now() const;
    // Installs a fresh ManualClock at 0 and drops every pending item and post (test isolation).
    ManualClock& useManualClock();
    // Installs the real clock.
    void useRealClock();

    // Main thread only: run fn at clock time `at`. Returns an id for cancel().
    Id schedule(double at, std::function<void()> fn);
    void cancel(Id id);

    // Any thread: run fn on the main thread as soon as possible (dispatch to the main queue).
    void post(std::function<void()> fn);

    // Called once after each batch of work (layout and display passes hook in here).
    Id addObserver(std::function<void()> fn);
    void removeObserver(Id id);

    // Runs everything due now, including posted blocks, batch after batch until nothing is due
    // (work queued by a batch runs in the next one); returns how many items ran.
    int runPending();
    // Manual clock: moves time forward by `seconds`, firing every item that falls due on the way
    // at its own time (the clock reads that time while it runs), then leaves the clock at the end.
    void advance(double seconds);
    // Waits up to `timeout` real seconds for a post from another thread, then runs what is due.
    // Returns true if anything ran.
    bool waitForPosts(double timeout);
    // Waits (bounded, real time) until `done` is true, running posts as they arrive; `done` is
    // also looked at every few milliseconds, so it may read what other threads change.
    bool runUntil(const std::function<bool()>& done, double timeout);

    // Real clock: loops until stop(), sleeping until the next due item or post.
    void run();
    void stop();

    bool isMainThread() const;
    // The thread that drives the loop; the first thread to call main() by default.
    void bindToCurrentThread();

    // Time of the earliest scheduled item, if any.
    bool nextDue(double& at) const;

private:
    RunLoop();
    struct Item {
        double at;
        std::function<void()> fn;
    };
    void drainPosts();
    int runBatch();
    void notifyObservers();
    ManualClock* manualClock() const;
    // Real seconds to sleep before the next item falls due (capped), or the cap when none is.
    double realWaitFor(double cap) const;

    std::shared_ptr<Clock> clock_;
    std::vector<std::shared_ptr<Clock>> retiredClocks_;  // other threads may still read them
    std::atomic<Clock*> clockRead_{nullptr};
    std::map<std::pair<double, Id>, Id> order_;  // (at, seq) -> id
    std::map<Id, Item> items_;
    Id nextId_ = 1;
    std::map<Id, std::function<void()>> observers_;
    mutable std::mutex postMutex_;
    std::condition_variable postCv_;
    std::vector<std::function<void()>> posts_;
    bool stopped_ = false;
    std::atomic<std::thread::id> mainThread_;
};

}  // namespace fnd
