/*
 * Checks the small host helpers for colours, device and audio queries, dates and images, largely
 * with tables of inputs and expected answers. Device and audio tests use the host fixture because
 * their answers come from a profile the test changes as it goes; the others need no host. The
 * image tests share one two-coloured picture whose halves show which part survived.
 */
#include "host/DGKColor.h"
#include "host/DGKDate.h"
#include "host/DGKDevice.h"
#include "host/DGKImage.h"
#include "host/DGKMedia.h"
#include "platform/ui/Image.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using testhost::HostTest;

TEST(DGKColor, UnpacksARGBAndRGB) {
    // Channels are read from the top byte down as alpha, red, green and blue, then divided by 255:
    // 0xEE135FAC gives alpha 238, red 19, green 95 and blue 172. The RGB form yields alpha 255,
    // fully opaque.
    struct Case {
        std::uint32_t packed;
        bool withAlpha;
        int r, g, b, a;
    } cases[] = {
        {0xB2000000, true, 0, 0, 0, 178},     // the top bar's black
        {0xEE135FAC, true, 19, 95, 172, 238},  // the OK button's blue
        {0x00FFFFFF, true, 255, 255, 255, 0},
        {0x999999, false, 153, 153, 153, 255},
        {0x7F2581E9, false, 0x25, 0x81, 0xE9, 255},  // a top byte is ignored by the RGB form
    };
    for (const auto& c : cases) {
        ui::Color col = c.withAlpha ? DGKColor::colorWithARGB(c.packed) : DGKColor::colorWithRGB(c.packed);
        EXPECT_DOUBLE_EQ(col.red, c.r / 255.0) << std::hex << c.packed;
        EXPECT_DOUBLE_EQ(col.green, c.g / 255.0) << std::hex << c.packed;
        EXPECT_DOUBLE_EQ(col.blue, c.b / 255.0) << std::hex << c.packed;
        EXPECT_DOUBLE_EQ(col.alpha, c.a / 255.0) << std::hex << c.packed;
    }
}

class DGKDeviceTest : public HostTest {};

TEST_F(DGKDeviceTest, VersionCompareIsNegativeWhenTheSystemIsOlder) {
    // Versions compare part by part as numbers, so 7.10 is newer than 7.9 and 07.01 equals 7.1.
    // Missing parts count as zero, and the letter suffix in 7.0b2 does not matter. The 20-digit
    // parts do not fit in 64 bits, yet the second part must still decide.
    struct Case {
        const char* system;
        const char* given;
        int sign;
    } cases[] = {
        {"6.1.3", "7.0", -1}, {"7.0", "7.0", 0},    {"7", "7.0.0", 0},     {"8.0", "7.0", 1},
        {"10.0", "9.3", 1},   {"7.10", "7.9", 1},   {"7.0b2", "7.0", 0},   {"07.01", "7.1", 0},
        {"", "7.0", -1},      {"7.0", "", 1},       {"99999999999999999999.1", "99999999999999999999.0", 1},
    };
    for (const auto& c : cases) {
        host->systemVersion(c.system);
        int r = DGKDevice::versionCompare(c.given);
        // Only the sign matters, so the result is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.system << " vs " << c.given;
    }
}

TEST_F(DGKDeviceTest, DeviceAndAudioAnswersComeFromTheProfile) {
    EXPECT_FALSE(DGKDevice::isPad());
    EXPECT_TRUE(DGKMedia::hasMicrophone());
    EXPECT_FALSE(DGKMedia::hasAudioRouteWithType("AudioRouteHeadsetInOut"));

    host->onPad();
    host->noMicrophone();
    host->headsetPlugged("AudioRouteHeadsetInOut");
    EXPECT_TRUE(DGKDevice::isPad());
    EXPECT_FALSE(DGKMedia::hasMicrophone());
    EXPECT_TRUE(DGKMedia::hasAudioRouteWithType("AudioRouteHeadsetInOut"));
    EXPECT_FALSE(DGKMedia::hasAudioRouteWithType("AudioRouteHeadphonesAndMicrophone"));

    // Only the two route kinds exist; a profile listing another name does not make it one.
    host->headsetPlugged("AudioRouteSpeaker");
    EXPECT_FALSE(DGKMedia::hasAudioRouteWithType("AudioRouteSpeaker"));
}

TEST(DGKDate, FormatsInUTCSoDurationsReadRight) {
    // A duration is formatted as a moment that many seconds after the start of 1970 in UTC: 3725
    // is 1 x 3600 + 2 x 60 + 5, so H:mm:ss gives 1:02:05. A local time zone could shift the hours.
    struct Case {
        double seconds;
        const char* pattern;
        const char* text;
    } cases[] = {
        {75, "mm:ss", "01:15"},
        {3725, "H:mm:ss", "1:02:05"},
        {0, "mm:ss", "00:00"},
        {1700000000, "yyyy-MM-dd HH:mm:ss", "2023-11-14 22:13:20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DGKDate::stringByDate(fnd::Date::dateWithTimeIntervalSince1970(c.seconds), c.pattern), c.text)
            << c.pattern;
}

// A 4 x 2 pixel image at scale 2 (2 x 1 points): left half red, right half blue.
std::shared_ptr<ui::Image> twoColours() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            bool left = x < 2;
            rgba.insert(rgba.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
        }
    return ui::Image::fromPixels(rgba.data(), 4, 2, ui::Image::PixelFormat::RGBA, 2.0);
}

TEST(DGKImage, ClipTakesTheRectangleInPoints) {
    auto image = twoColours();
    ASSERT_TRUE(image);
    // At scale 2 this covers pixel columns 2 and 3 and both rows, the blue half. pixelAt gives
    // alpha in the top byte, then red, green and blue.
    auto right = DGKImage::clipImage(image, {1, 0, 1, 1});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), (ui::Size{1, 1}));
    EXPECT_EQ(right->pixelWidth(), 2);
    EXPECT_EQ(right->pixelAt(0, 0), 0xFF0000FFu);  // blue
    EXPECT_EQ(right->pixelAt(1, 1), 0xFF0000FFu);

    // Partly outside: clamped to the image.
    auto clamped = DGKImage::clipImage(image, {-1, 0, 2, 5});
    ASSERT_TRUE(clamped);
    // x from -1 to 1 is cut to 0 to 1, and y from 0 to 5 becomes 0 to 1, which leaves the left
    // point.
    EXPECT_EQ(clamped->size(), (ui::Size{1, 1}));
    EXPECT_EQ(clamped->pixelAt(0, 0), 0xFFFF0000u);  // red
}

TEST(DGKImage, BadInputGivesNone) {
    auto image = twoColours();
    // NaN fails every ordered comparison, so a plain check for sizes at or below zero would let it
    // through, and infinity as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(DGKImage::clipImage(nullptr, {0, 0, 1, 1}));
    EXPECT_FALSE(DGKImage::clipImage(image, {5, 5, 1, 1}));  // nothing left
    EXPECT_FALSE(DGKImage::clipImage(image, {0, 0, 0, 1}));
    EXPECT_FALSE(DGKImage::clipImage(image, {nan, 0, 1, 1}));
    EXPECT_FALSE(DGKImage::clipImage(image, {0, 0, inf, 1}));
    EXPECT_FALSE(DGKImage::scaleImage(nullptr, {1, 1}));
    EXPECT_FALSE(DGKImage::scaleImage(image, {0, 4}));
    EXPECT_FALSE(DGKImage::scaleImage(image, {-1, 4}));
    EXPECT_FALSE(DGKImage::scaleImage(image, {nan, 4}));
    EXPECT_FALSE(DGKImage::scaleImage(image, {inf, 4}));
}

TEST(DGKImage, ScaleRedrawsAtTheSizeInPoints) {
    // 36 points at scale 2 are 72 pixels a side, so 71 is the last index. Proportions are not
    // kept: a 2 x 1 image fills a square.
    auto scaled = DGKImage::scaleImage(twoColours(), {36, 36});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), (ui::Size{36, 36}));
    EXPECT_EQ(scaled->scale(), 2.0);
    EXPECT_EQ(scaled->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(scaled->pixelAt(71, 71), 0xFF0000FFu);
}

}  // namespace
