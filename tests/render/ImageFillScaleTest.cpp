#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using ui::Image;

namespace {

// Premultiplied noise: each channel at most alpha, so any mean stays a valid pixel.
std::vector<std::uint32_t> noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (auto& p : px) {
        std::uint32_t a = rng() % 256;
        p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
    }
    return px;
}

TEST(ImageFill, WritesInPlaceAndRefusesBadSizesOrFailedFills) {
    int calls = 0;
    auto img = Image::filledBy(5, 3, [&](std::uint8_t* pixels, std::size_t stride) {
        ++calls;
        EXPECT_GE(stride, 5u * 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const std::uint32_t v = 0xff000000u | std::uint32_t(y << 8 | x);
                std::memcpy(pixels + y * stride + x * 4, &v, 4);
            }
        return true;
    }, 2.0);
    ASSERT_TRUE(img);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(img->scale(), 2.0);
    EXPECT_EQ(img->pixelAt(4, 2), 0xff000204u);
    EXPECT_EQ(img->pixelAt(0, 1), 0xff000100u);

    EXPECT_FALSE(Image::filledBy(4, 4, [](std::uint8_t*, std::size_t) { return false; }));
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {40000, 1}, {20000, 20000}}) {
        EXPECT_FALSE(Image::filledBy(w, h, [&](std::uint8_t*, std::size_t) { return ++calls, true; }))
            << w << "x" << h;
    }
    EXPECT_EQ(calls, 1);  // never handed memory for a size it cannot have
}

// Shrinking by whole factors gives each output pixel the rounded mean of its block, for odd and
// even block shapes, odd output widths and rows that do not fill a vector.
TEST(ImageScale, WholeRatiosGiveTheMeanOfEachBlock) {
    struct Case {
        int sw, sh, rx, ry;
    } cases[] = {{1920, 8, 4, 4}, {30, 6, 2, 2}, {27, 9, 3, 3}, {35, 4, 5, 1}, {7, 12, 1, 4},
                 {64, 64, 16, 16}, {9, 5, 9, 5}, {6, 3, 1, 1}};
    for (const Case& c : cases) {
        const auto px = noise(c.sw, c.sh, unsigned(c.sw * 31 + c.rx));
        auto src = Image::fromPixels(px.data(), c.sw, c.sh, Image::PixelFormat::ARGB32Premultiplied);
        ASSERT_TRUE(src);
        const int dw = c.sw / c.rx, dh = c.sh / c.ry, n = c.rx * c.ry;
        auto out = src->scaledToSize({double(dw), double(dh)});
        ASSERT_TRUE(out);
        ASSERT_EQ(out->pixelWidth(), dw);
        ASSERT_EQ(out->pixelHeight(), dh);
        const bool powerOfTwo = (n & (n - 1)) == 0;
        int worst = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int shift = 0; shift < 32; shift += 8) {
                    unsigned sum = 0;
                    for (int j = 0; j < c.ry; ++j)
                        for (int i = 0; i < c.rx; ++i)
                            sum += px[std::size_t(y * c.ry + j) * c.sw + x * c.rx + i] >> shift & 0xff;
                    const int want = int((sum + n / 2) / n);
                    const int got = int(out->pixelAt(x, y) >> shift & 0xff);
                    worst = std::max(worst, std::abs(got - want));
                }
        // Powers of two divide exactly; other blocks may differ on a tie only.
        EXPECT_LE(worst, powerOfTwo ? 0 : 1) << c.sw << "x" << c.sh << " by " << c.rx << "x" << c.ry;
    }
}

}  // namespace
