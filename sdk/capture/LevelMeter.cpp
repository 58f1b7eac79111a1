/*
 * Keeps the squares of the latest samples in a ring with their running sum, so a reading costs one
 * division and root however long the window.
 */
#include "sdk/capture/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace sdk {

void LevelMeter::add(const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // A NaN let into the running sum would stay there until the next rebuild.
        const double v = std::isfinite(samples[i]) ? samples[i] : 0.0;
        sum_ += v * v - squares_[next_];
        squares_[next_] = v * v;
        next_ = (next_ + 1) % squares_.size();
    }
    // A running sum drifts; start it again once per window.
    if (next_ < count) {
        sum_ = 0;
        for (double s : squares_) sum_ += s;
    }
}

// Rounding can leave the sum just below zero, whose root would be NaN.
float LevelMeter::level() const { return levelOfRms(std::sqrt(std::max(0.0, sum_) / squares_.size())); }

float LevelMeter::levelOfRms(double rms) {
    if (!(rms > 0)) return 0.0f;
    const double db = 20.0 * std::log10(rms);
    // An RMS of 0.1 is -20 dB, so (-20 + 60) / 60 gives about 0.67.
    return static_cast<float>(std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0));
}

}  // namespace sdk
