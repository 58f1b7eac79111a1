#pragma once
#include <cstddef>
#include <vector>

namespace sdk {

// The input level as a platform meter reads it: the RMS of the last window of samples in dBFS,
// mapped linearly from -60 dBFS (and below) = 0 to 0 dBFS = 1. Fed on one thread.
class LevelMeter {
public:
    static constexpr double kFloorDb = -60.0;

    explicit LevelMeter(std::size_t windowFrames) : squares_(windowFrames > 0 ? windowFrames : 1, 0.0) {}
    void add(const float* samples, std::size_t count);
    float level() const;
    static float levelOfRms(double rms);

private:
    std::vector<double> squares_;
    std::size_t next_ = 0;
    double sum_ = 0;
};

}  // namespace sdk
