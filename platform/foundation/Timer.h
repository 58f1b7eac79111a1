#pragma once
#include "platform/foundation/Cadence.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>

namespace fnd {

// A timer on the main run loop. The run loop keeps a valid timer (and so what its callback
// captures, its target) alive until it is invalidated; a one-shot timer invalidates itself after
// firing. Main thread only. An interval of zero or less is taken as 0.1 ms.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Callback fn);

    template <class T>
    static std::shared_ptr<Timer> scheduledTimer(double interval, std::shared_ptr<T> target,
                                                 void (T::*action)(Timer&), bool repeats) {
        return scheduledTimer(interval, repeats,
                              [target, action](Timer& t) { ((*target).*action)(t); });
    }

    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }
    // Runs the callback now (the platform's fire); a one-shot timer becomes invalid.
    void fire();

    ~Timer();

private:
    Timer(double interval, bool repeats, Callback fn);
    void arm(double at);
    void onScheduledFire();
    void runCallback();
    void dropCallback();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    bool firing_ = false;
    Callback fn_;
    RunLoop::Id pending_ = 0;
    // The run loop's hold while valid is the scheduled item, which captures the timer.
    Cadence cadence_;
};

}  // namespace fnd
