#pragma once
#include <cmath>
#include <cstdint>

namespace fnd {

// Regular slots at start + n * seconds / times (n = 1, 2, ...), `times` of them every `seconds`.
// Each slot is worked out from the start, never from the one before, so repeats do not drift;
// a late wake skips the slots it missed. Timers count in intervals (times 1), display links in
// refreshes a second (seconds 1), each exactly in its own unit.
class Cadence {
public:
    Cadence() = default;
    Cadence(double start, double seconds, double times) : start_(start), seconds_(seconds), times_(times) {}

    double firstSlot() const { return slot(1); }

    // Counts the slot just reached and returns the next one after `now`.
    double next(double now) {
        ++reached_;
        double at = slot(reached_ + 1);
        if (at <= now) {
            reached_ = std::uint64_t(std::floor((now - start_) * times_ / seconds_));
            at = slot(reached_ + 1);
        }
        return at;
    }

private:
    double slot(std::uint64_t n) const { return start_ + double(n) * seconds_ / times_; }

    double start_ = 0, seconds_ = 1, times_ = 1;
    std::uint64_t reached_ = 0;
};

}  // namespace fnd
