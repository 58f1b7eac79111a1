#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fnd {

// main() runs its blocks on the main run loop; a named queue is serial, on its own worker thread,
// started lazily by the first async() and joined when the queue is destroyed, after the blocks
// already submitted have run.
class DispatchQueue {
public:
    static DispatchQueue& main();
    static std::shared_ptr<DispatchQueue> create(std::string label);

    void async(std::function<void()> fn);
    const std::string& label() const { return label_; }
    // Blocks until every block submitted so far has run (tests). Not for main().
    void waitUntilIdle();
    bool isMain() const { return isMain_; }

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

private:
    DispatchQueue(std::string label, bool isMain);
    // The worker shares this with the queue, so a block that drops the last reference to its
    // own queue cannot pull the state from under the worker.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::condition_variable idleCv;
        std::deque<std::function<void()>> blocks;
        bool busy = false;
        bool stopping = false;
    };
    static void work(const std::shared_ptr<State>& state);

    std::string label_;
    bool isMain_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace fnd
