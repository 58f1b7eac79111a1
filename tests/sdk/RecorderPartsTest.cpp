// The recorder's parts on their own: the picture conversion, the sound's timeline and the
// bounded encode queue.
#include "sdk/capture/AvOwned.h"
#include "sdk/capture/EncodeQueue.h"
#include "sdk/capture/PictureConverter.h"
#include "sdk/capture/SoundTimeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <vector>

namespace {

// BT.601 video range, computed in doubles from the mean of each 2 x 2 block for chroma.
double refLuma(double r, double g, double b) { return 16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256; }
double refCb(double r, double g, double b) { return 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256; }
double refCr(double r, double g, double b) { return 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256; }

// Sizes that run the sixteen-pixel path, its remainder, odd edges and the smallest picture; in
// both byte orders. Every sample within one level of the exact value.
TEST(PictureConverter, MatchesTheStandardWithinOneLevel) {
    struct Case {
        int w, h;
        bool rgba;
    };
    for (const Case c : {Case{38, 6, true}, Case{38, 6, false}, Case{33, 7, true}, Case{2, 2, false}, Case{64, 4, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.rgba ? " rgba" : " argb"));
        const int stride = c.w * 4 + 12;  // rows padded
        std::vector<std::uint8_t> px(static_cast<std::size_t>(stride) * c.h);
        std::uint32_t seed = 7;
        for (auto& b : px) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
        // The extremes too: white and black pixels in the first block.
        for (int i = 0; i < 4; ++i) px[i] = 255, px[4 + i] = 0;
        auto yuv = sdk::makeYuvFrame(c.w & ~1, c.h & ~1);
        ASSERT_TRUE(yuv);
        sdk::PictureConverter converter;
        ASSERT_TRUE(converter.convert(px.data(), stride, c.w, c.h, c.rgba, yuv.get()));
        auto rgb = [&](int x, int y, double* r, double* g, double* b) {
            const std::uint8_t* p = px.data() + static_cast<std::size_t>(y) * stride + 4 * x;
            if (c.rgba) *r = p[0], *g = p[1], *b = p[2];
            else *r = p[2], *g = p[1], *b = p[0];  // native ARGB on a little-endian machine
        };
        int worst = 0;
        for (int y = 0; y < yuv->height; ++y)
            for (int x = 0; x < yuv->width; ++x) {
                double r, g, b;
                rgb(x, y, &r, &g, &b);
                worst = std::max(worst, static_cast<int>(std::abs(yuv->data[0][y * yuv->linesize[0] + x] - std::lround(refLuma(r, g, b)))));
            }
        for (int y = 0; y < yuv->height / 2; ++y)
            for (int x = 0; x < yuv->width / 2; ++x) {
                double sr = 0, sg = 0, sb = 0;
                for (int k = 0; k < 4; ++k) {
                    double r, g, b;
                    rgb(2 * x + k % 2, 2 * y + k / 2, &r, &g, &b);
                    sr += r / 4, sg += g / 4, sb += b / 4;
                }
                worst = std::max(worst, static_cast<int>(std::abs(yuv->data[1][y * yuv->linesize[1] + x] - std::lround(refCb(sr, sg, sb)))));
                worst = std::max(worst, static_cast<int>(std::abs(yuv->data[2][y * yuv->linesize[2] + x] - std::lround(refCr(sr, sg, sb)))));
            }
        EXPECT_LE(worst, 1);
    }
}

// A picture of another size is scaled to the frame's: a flat colour stays that colour.
TEST(PictureConverter, ScalesAPictureOfAnotherSize) {
    std::vector<std::uint8_t> px(20 * 10 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 40, px[i + 2] = 90, px[i + 3] = 255;
    auto yuv = sdk::makeYuvFrame(64, 32);
    sdk::PictureConverter converter;
    ASSERT_TRUE(converter.convert(px.data(), 20 * 4, 20, 10, true, yuv.get()));
    EXPECT_NEAR(yuv->data[0][16 * yuv->linesize[0] + 40], refLuma(200, 40, 90), 2);
    EXPECT_NEAR(yuv->data[2][8 * yuv->linesize[2] + 20], refCr(200, 40, 90), 2);
}

std::vector<float> tone(int frames, int channels, double hz, int rate, double amp = 0.5) {
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(amp * std::sin(2 * M_PI * hz * i / rate));
    return out;
}

// Where each block lands: cut before the start, silence before a late first block, unstamped
// blocks following on, a gap after a stalled device filled, a block far ahead skipped into.
TEST(SoundTimeline, LaysEachBlockWhereItsStampSays) {
    struct Case {
        const char* what;
        std::vector<double> stamps;  // clock times of 4800-frame blocks at 48 kHz; -1 unstamped
        double length;               // seconds laid out in the end
        std::int64_t cut, padded;
    };
    const Case cases[] = {
        {"first block starts 30 ms before the start", {9.97, 10.07}, 0.17, 1440, 0},
        {"first block 0.25 s after the start", {10.25, 10.35}, 0.45, 0, 12000},
        {"unstamped blocks follow on", {-1, -1, -1}, 0.3, 0, 0},
        {"a stalled device: the next block half a second late", {10.0, 10.1, 10.7}, 0.8, 0, 24000},
        {"a block far before where the sound is: cut into", {10.0, 10.1, 10.2, 9.9}, 0.3, 4800, 0},
        {"wholly before the start", {9.0}, 0.0, 4800, 0},
    };
    const auto block = tone(4800, 2, 440, 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::SoundTimeline t(10.0);
        for (double at : c.stamps) EXPECT_TRUE(t.add(block.data(), 4800, 48000, 2, at, nullptr));
        t.flush();
        EXPECT_NEAR(static_cast<double>(t.counts().frames) / 48000, c.length, 0.002);
        EXPECT_EQ(t.counts().cut, c.cut);
        EXPECT_EQ(t.counts().padded, c.padded);
        EXPECT_EQ(t.left().size(), static_cast<std::size_t>(t.counts().frames));
    }
}

// Not finite samples become silence and are counted; the rest of the block keeps its place.
// Another rate and channel count resample to the timeline's.
TEST(SoundTimeline, SilencesWhatIsNotANumberAndResamples) {
    sdk::SoundTimeline t(0);
    auto block = tone(4410, 1, 1000, 44100);
    block[100] = std::numeric_limits<float>::quiet_NaN();
    block[200] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(t.add(block.data(), 4410, 44100, 1, 0, nullptr));
    EXPECT_TRUE(t.add(block.data(), 4410, 44100, 1, -1, nullptr));
    t.flush();
    EXPECT_EQ(t.counts().nonFinite, 4);
    EXPECT_NEAR(static_cast<double>(t.counts().frames) / 48000, 0.2, 0.002);
    for (float s : t.left()) ASSERT_TRUE(std::isfinite(s) && std::abs(s) < 0.6f);
}

// A device 0.5 % slow: its stamps fall behind what it plays, and the resampler puts in the
// difference bit by bit (no silence, no cut), so that the sound stays on the clock.
TEST(SoundTimeline, TakesBackASlowDevicesDriftWithoutAJump) {
    sdk::SoundTimeline t(0);
    const double deviceRate = 48000 * 0.995;
    const auto block = tone(1024, 2, 440, 48000, 0.3);
    double worst = 0;
    for (int i = 0; i * 1024 < 48000 * 60; ++i) {
        const double at = i * 1024 / deviceRate;
        ASSERT_TRUE(t.add(block.data(), 1024, 48000, 2, at, nullptr));
        if (at > 5) worst = std::max(worst, std::abs(t.position() / 48000 - (at + 1024 / deviceRate)));
    }
    EXPECT_LT(worst, 0.005);
    EXPECT_EQ(t.counts().padded, 0);
    EXPECT_EQ(t.counts().cut, 0);
    EXPECT_GT(t.counts().corrected, -0.006 * 48000 * 60);
    EXPECT_LT(t.counts().corrected, -0.004 * 48000 * 60);  // frames put in: negative taken out
}

// Pictures beyond the count or the bytes in flight are dropped and counted; sound and control
// always go in; a closed queue lets a waiting submitter go.
TEST(EncodeQueue, BoundsPicturesByCountAndBytes) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> ran{0};
    {
        sdk::EncodeQueue q("test", {3, 1000, false});
        EXPECT_TRUE(q.submitPicture(600, [&] { open.wait(), ++ran; }));
        EXPECT_FALSE(q.submitPicture(600, [&] { ++ran; }));  // bytes
        EXPECT_TRUE(q.submitPicture(300, [&] { ++ran; }));
        EXPECT_TRUE(q.submitPicture(50, [&] { ++ran; }));
        EXPECT_FALSE(q.submitPicture(1, [&] { ++ran; }));  // count
        q.submit([&] { ++ran; });
        EXPECT_EQ(q.counts().offered, 5);
        EXPECT_EQ(q.counts().dropped, 2);
        gate.set_value();
    }  // the queue runs what it holds before it goes
    EXPECT_EQ(ran.load(), 4);
    // One picture larger than the byte bound is still taken alone.
    sdk::EncodeQueue big("test", {2, 10, false});
    EXPECT_TRUE(big.submitPicture(100, [] {}));
}

TEST(EncodeQueue, AWaitingSubmitterIsLetGoWhenClosed) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    sdk::EncodeQueue q("test", {1, 1000, true});
    EXPECT_TRUE(q.submitPicture(1, [open] { open.wait(); }));
    auto waiting = std::async(std::launch::async, [&] { return q.submitPicture(1, [] {}); });
    q.close();
    EXPECT_FALSE(waiting.get());
    gate.set_value();
}

}  // namespace
