#pragma once
#include <cstdint>

namespace av {

// A rational media time: value / timescale seconds. A timescale of 0 or less marks an invalid
// time (what a failed lookup reports); its seconds are 0.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    static constexpr MediaTime make(std::int64_t value, std::int32_t timescale) {
        return MediaTime{value, timescale};
    }
    static constexpr MediaTime zero() { return MediaTime{0, 1}; }
    static constexpr MediaTime invalid() { return MediaTime{}; }

    constexpr bool isValid() const { return timescale > 0; }
    constexpr double seconds() const {
        return isValid() ? static_cast<double>(value) / static_cast<double>(timescale) : 0.0;
    }
    // Exact comparison across timescales (128-bit cross products). Invalid times compare equal
    // to each other and below every valid time.
    int compare(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return compare(other) == 0; }
    bool operator<(const MediaTime& other) const { return compare(other) < 0; }
};

// The free-function spelling the editor's code uses.
constexpr MediaTime MediaTimeMake(std::int64_t value, std::int32_t timescale) {
    return MediaTime::make(value, timescale);
}

}  // namespace av
