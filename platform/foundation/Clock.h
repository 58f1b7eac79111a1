#pragma once
#include <atomic>

namespace fnd {

// Monotonic seconds. The app reads the real clock; tests move a manual one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class RealClock final : public Clock {
public:
    double now() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0) : t_(start) {}
    double now() const override { return t_.load(); }
    void set(double t) { t_.store(t); }

private:
    std::atomic<double> t_;
};

}  // namespace fnd
