/*
 * Checks the conversions from double to integer types at the limits of their ranges. The checked
 * form returns an empty optional for a value that does not fit, while the saturating form returns
 * the nearest limit, and 0 for NaN unless told otherwise.
 */
#include "platform/foundation/CheckedCast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The edges that matter: 2^63 is the first double past int64, 2^63 - 1024 the last inside.
TEST(CheckedCast, RefusesOrSaturatesWhatDoesNotFit) {
    struct Case {
        double v;
        std::optional<std::int64_t> checked;
        std::int64_t saturated;
    };
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // Fractions are cut toward zero, so -1.9 gives -1. The lower limit, -2^63, is exactly a double
    // and fits; the upper, 2^63 - 1, is not, and its literal rounds up to 2^63, which does not
    // fit.
    const Case cases[] = {
        {0.0, 0, 0},
        {-1.9, -1, -1},
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784},
        {9223372036854775808.0, std::nullopt, max},
        {-9223372036854775808.0, min, min},
        {1e300, std::nullopt, max},
        {-1e300, std::nullopt, min},
        {kInf, std::nullopt, max},
        {-kInf, std::nullopt, min},
        {kNaN, std::nullopt, 0},
        // 2^63-1 ticks of 1/(2^31-1) s, converted back
        {9223372036854775807.0 / 2147483647.0 * 2147483647.0, std::nullopt, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(fnd::checkedCast<std::int64_t>(c.v), c.checked);
        EXPECT_EQ(fnd::saturatingCast<std::int64_t>(c.v), c.saturated);
    }
    // The fraction is cut before the range matters: 2147483647.5 becomes the largest int32.
    EXPECT_EQ(fnd::checkedCast<std::int32_t>(2147483647.5), 2147483647);
    EXPECT_EQ(fnd::checkedCast<std::int32_t>(2147483648.0), std::nullopt);
    EXPECT_EQ(fnd::saturatingCast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(fnd::saturatingCast<std::uint32_t>(-5.0), 0u);
    // The second argument replaces 0 as the result for NaN.
    EXPECT_EQ(fnd::saturatingCast<int>(kNaN, -1), -1);
}

}  // namespace
