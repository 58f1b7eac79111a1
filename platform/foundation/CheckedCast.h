#pragma once
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace fnd {

// Converting a floating-point value to an integer type is undefined behaviour when the value
// does not fit (or is NaN). Every conversion of a value that came from outside (files, users,
// peers, or arithmetic on them) goes through one of these two.

// The value truncated toward zero, or none when it is NaN or outside the integer type.
template <std::integral Int, std::floating_point Float>
inline std::optional<Int> checkedCast(Float v) {
    if (std::isnan(v)) return std::nullopt;
    // The bounds as floats: max() + 1 is a power of two, so it is exact; lowest() is too.
    constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::lowest());
    constexpr Float hiExclusive = static_cast<Float>(std::numeric_limits<Int>::max() / 2 + 1) * Float(2);
    if (!(v >= lo && v < hiExclusive)) return std::nullopt;
    return static_cast<Int>(v);
}

// The value truncated toward zero, clamped to the integer type; NaN gives `ifNaN`.
template <std::integral Int, std::floating_point Float>
inline Int saturatingCast(Float v, Int ifNaN = 0) {
    if (std::isnan(v)) return ifNaN;
    if (auto exact = checkedCast<Int>(v)) return *exact;
    return v < 0 ? std::numeric_limits<Int>::lowest() : std::numeric_limits<Int>::max();
}

}  // namespace fnd
