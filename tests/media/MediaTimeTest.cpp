/*
 * Checks media times, which are a value over a timescale: their length in seconds, when they are
 * valid, and how they are ordered.
 */
#include "platform/media/MediaTime.h"

#include <gtest/gtest.h>

#include <cstdint>

using av::MediaTime;
using av::MediaTimeMake;

TEST(MediaTime, SecondsAndValidity) {
    EXPECT_DOUBLE_EQ(MediaTimeMake(18000, 600).seconds(), 30.0);
    EXPECT_DOUBLE_EQ(MediaTimeMake(84, 30).seconds(), 2.8);
    EXPECT_FALSE(MediaTimeMake(5, 0).isValid());
    // An invalid time counts as 0 seconds, so no division by its timescale takes place.
    EXPECT_EQ(MediaTimeMake(5, 0).seconds(), 0.0);
    EXPECT_FALSE(MediaTimeMake(5, -1).isValid());
}

TEST(MediaTime, ComparesExactlyAcrossTimescales) {
    struct Case {
        MediaTime a, b;
        int expected;
    };
    // 1200/600 and 60/30 are both 2 s: 1200 * 30 equals 60 * 600. Invalid times sort before valid
    // ones, even negative ones, and equal each other.
    const Case cases[] = {
        {MediaTimeMake(1200, 600), MediaTimeMake(60, 30), 0},
        {MediaTimeMake(1199, 600), MediaTimeMake(60, 30), -1},
        // Products beyond 64 bits must not wrap.
        {MediaTimeMake(INT64_MAX, 1000000), MediaTimeMake(INT64_MAX - 1, 1000000), 1},
        {MediaTimeMake(INT64_MAX, 3), MediaTimeMake(INT64_MAX / 2, 1), -1},
        {MediaTime::invalid(), MediaTimeMake(-5, 1), -1},
        {MediaTime::invalid(), MediaTime::invalid(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.value << "/" << c.a.timescale;
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
}
