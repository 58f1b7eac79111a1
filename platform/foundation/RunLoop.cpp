#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>

namespace fnd {
namespace {

// Stepping time in floating-point fractions (1/60 s frames) must not miss an item due at the
// very end of a step.
constexpr double kDueSlack = 1e-9;
// A loop that keeps queueing work for "now" is a bug in the caller; this bounds the damage.
constexpr int kMaxBatches = 100000;

}  // namespace

RunLoop& RunLoop::main() {
    // Never destroyed: timers and queued blocks may still refer to it during exit.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()) {
    setClock(std::make_shared<RealClock>());
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<RealClock>();
    if (clock_) retiredClocks_.push_back(clock_);
    clock_ = std::move(clock);
    clockRead_.store(clock_.get());
}

const Clock& RunLoop::clock() const { return *clockRead_.load(); }

double RunLoop::now() const { return clockRead_.load()->now(); }

ManualClock& RunLoop::useManualClock() {
    auto manual = std::make_shared<ManualClock>(0);
    ManualClock& ref = *manual;
    // Dropped items are destroyed after the maps are empty: their destructors may cancel.
    std::map<Id, Item> items;
    std::vector<std::function<void()>> posts;
    items.swap(items_);
    order_.clear();
    {
        std::lock_guard lock(postMutex_);
        posts.swap(posts_);
        stopped_ = false;
    }
    setClock(std::move(manual));
    items.clear();
    posts.clear();
    return ref;
}

void RunLoop::useRealClock() { setClock(std::make_shared<RealClock>()); }

ManualClock* RunLoop::manualClock() const { return dynamic_cast<ManualClock*>(clock_.get()); }

RunLoop::Id RunLoop::schedule(double at, std::function<void()> fn) {
    Id id = nextId_++;
    order_.emplace(std::make_pair(at, id), id);
    items_.emplace(id, Item{at, std::move(fn)});
    return id;
}

void RunLoop::cancel(Id id) {
    auto it = items_.find(id);
    if (it == items_.end()) return;
    Item gone = std::move(it->second);
    order_.erase(std::make_pair(gone.at, id));
    items_.erase(it);
    // `gone` dies here, with both maps consistent.
}

void RunLoop::post(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lock(postMutex_);
        posts_.push_back(std::move(fn));
    }
    postCv_.notify_all();
}

RunLoop::Id RunLoop::addObserver(std::function<void()> fn) {
    Id id = nextId_++;
    observers_.emplace(id, std::move(fn));
    return id;
}

void RunLoop::removeObserver(Id id) {
    auto it = observers_.find(id);
    if (it == observers_.end()) return;
    auto gone = std::move(it->second);
    observers_.erase(it);
}

void RunLoop::drainPosts() {
    std::vector<std::function<void()>> posts;
    {
        std::lock_guard lock(postMutex_);
        posts.swap(posts_);
    }
    // A post runs at the time the main thread takes it, after what is already due then.
    double t = now();
    for (auto& fn : posts) schedule(t, std::move(fn));
}

int RunLoop::runBatch() {
    drainPosts();
    const double t = now();
    const Id limit = nextId_;  // work queued by this batch waits for the next one
    std::vector<Id> due;
    for (auto& [key, id] : order_) {
        if (key.first > t + kDueSlack) break;
        if (id < limit) due.push_back(id);
    }
    int ran = 0;
    for (Id id : due) {
        auto it = items_.find(id);
        if (it == items_.end()) continue;  // cancelled by an earlier item of this batch
        Item item = std::move(it->second);
        order_.erase(std::make_pair(item.at, id));
        items_.erase(it);
        if (item.fn) item.fn();
        ++ran;
    }
    return ran;
}

void RunLoop::notifyObservers() {
    if (observers_.empty()) return;
    std::vector<Id> ids;
    ids.reserve(observers_.size());
    for (auto& entry : observers_) ids.push_back(entry.first);
    for (Id id : ids) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        auto fn = it->second;  // an observer may remove itself
        if (fn) fn();
    }
}

int RunLoop::runPending() {
    int total = 0;
    for (int batch = 0; batch < kMaxBatches; ++batch) {
        int ran = runBatch();
        total += ran;
        // Observers follow each batch that did work, and run once even when there was none.
        if (ran > 0 || batch == 0) notifyObservers();
        if (ran == 0) return total;
    }
    Log::write("RunLoop: work keeps falling due at the same instant; yielding");
    return total;
}

void RunLoop::advance(double seconds) {
    ManualClock* manual = manualClock();
    if (!manual) {
        // A real clock cannot be moved: run what is due.
        runPending();
        return;
    }
    const double target = manual->now() + std::max(0.0, seconds);
    runPending();
    for (;;) {
        double at;
        if (!nextDue(at) || at > target + kDueSlack) break;
        if (at > manual->now()) manual->set(at);
        runPending();
    }
    if (manual->now() < target) manual->set(target);
    runPending();
}

double RunLoop::realWaitFor(double cap) const {
    double at;
    if (manualClock() || !nextDue(at)) return cap;
    return std::clamp(at - now(), 0.0, cap);
}

bool RunLoop::waitForPosts(double timeout) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, timeout));
    {
        std::unique_lock lock(postMutex_);
        postCv_.wait_until(lock, deadline, [this] { return !posts_.empty(); });
    }
    return runPending() > 0;
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(std::max(0.0, timeout));
    for (;;) {
        runPending();
        if (done()) return true;
        auto left = std::chrono::duration<double>(deadline - clock::now()).count();
        if (left <= 0) return false;
        // `done` may read what another thread changes without posting: look again now and then.
        constexpr double kLookAgain = 0.02;
        auto wake = clock::now() + std::chrono::duration<double>(std::min(realWaitFor(left), kLookAgain));
        std::unique_lock lock(postMutex_);
        postCv_.wait_until(lock, wake, [this] { return !posts_.empty(); });
    }
}

void RunLoop::run() {
    {
        std::lock_guard lock(postMutex_);
        stopped_ = false;
    }
    for (;;) {
        runPending();
        auto wake = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(realWaitFor(0.5));
        std::unique_lock lock(postMutex_);
        postCv_.wait_until(lock, wake, [this] { return stopped_ || !posts_.empty(); });
        if (stopped_) {
            stopped_ = false;
            return;
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(postMutex_);
        stopped_ = true;
    }
    postCv_.notify_all();
}

bool RunLoop::isMainThread() const { return mainThread_.load() == std::this_thread::get_id(); }

void RunLoop::bindToCurrentThread() { mainThread_.store(std::this_thread::get_id()); }

bool RunLoop::nextDue(double& at) const {
    if (order_.empty()) return false;
    at = order_.begin()->first.first;
    return true;
}

}  // namespace fnd
