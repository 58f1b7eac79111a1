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
// started lazily by the first async() and joined when the queue is destroyed.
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
    void work();

    std::string label_;
    bool isMain_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<std::function<void()>> blocks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace fnd
