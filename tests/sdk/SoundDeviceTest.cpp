// The mixer of the sound device: rates, mono to stereo, volume, clipping, voices that end,
// sounds fed piece by piece.
#include "sdk/player/SoundDevice.h"

#include <gtest/gtest.h>

namespace {

using Voice = sdk::SoundDevice::Voice;

std::shared_ptr<const std::vector<std::int16_t>> samples(std::vector<std::int16_t> v) {
    return std::make_shared<const std::vector<std::int16_t>>(std::move(v));
}

TEST(SoundMixer, AddsVoicesAtTheirRateAndVolumeAndClips) {
    std::map<const void*, Voice> voices;
    int a = 0, b = 0;
    // Mono at half the device rate: each sample lasts two output frames, on both sides.
    voices[&a] = Voice{samples({1000, 2000, 3000}), 1, 0, 0.5, 1.0f};
    // Stereo at the device rate, at half volume, loud enough to clip on top of the first.
    voices[&b] = Voice{samples({30000, -30000, 30000, -30000, 30000, -30000, 30000, -30000}), 2, 0, 1, 1.0f};
    std::int16_t out[8];
    sdk::SoundDevice::mix(voices, out, 4);
    EXPECT_EQ(out[0], 31000);
    EXPECT_EQ(out[1], -29000);
    EXPECT_EQ(out[2], 31000);
    EXPECT_EQ(out[4], 32000);
    EXPECT_EQ(out[5], -28000);
    voices[&b].volume = 0.5f;
    voices[&b].position = 0;
    std::int16_t quiet[2];
    sdk::SoundDevice::mix(voices, quiet, 1);
    EXPECT_EQ(quiet[0], 3000 + 15000);
    // Loud enough to clip: the sum stays within 16 bits.
    voices[&a] = Voice{samples({30000}), 1, 0, 1, 1.0f};
    voices[&b] = Voice{samples({30000, 30000}), 2, 0, 1, 1.0f};
    std::int16_t loud[2];
    sdk::SoundDevice::mix(voices, loud, 1);
    EXPECT_EQ(loud[0], 32767);
}

TEST(SoundMixer, AVoiceThatEndsFallsSilentAndIsDropped) {
    std::map<const void*, Voice> voices;
    int a = 0;
    voices[&a] = Voice{samples({500, 600}), 1, 0, 1, 1.0f};
    std::int16_t out[8];
    sdk::SoundDevice::mix(voices, out, 4);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[2], 600);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[7], 0);
    EXPECT_TRUE(voices.empty());
}

// A streamed sound moves from piece to piece without a gap, holds (silent, its place kept) when it
// runs dry before its last piece, and ends only after that; played pieces go back to the feeder.
TEST(SoundMixer, AStreamPlaysPieceAfterPieceWaitsWhenDryAndEndsAfterItsLast) {
    std::map<const void*, Voice> voices;
    int a = 0;
    Voice v{samples({100, 200}), 1, 0, 1, 1.0f};
    v.streamed = true;
    v.complete = false;
    v.base = 10;  // the first piece begins 10 frames into the track, the sound at its start
    v.position = 10;
    v.next.push_back(samples({300}));
    voices[&a] = std::move(v);
    std::int16_t out[10];
    sdk::SoundDevice::mix(voices, out, 5);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 200);
    EXPECT_EQ(out[4], 300);
    EXPECT_EQ(out[6], 0);  // dry
    EXPECT_EQ(out[8], 0);
    ASSERT_EQ(voices.count(&a), 1u);
    EXPECT_DOUBLE_EQ(voices[&a].position, 13);  // held where the pieces ran out
    EXPECT_EQ(voices[&a].spent.size(), 1u);

    voices[&a].next.push_back(samples({400, 500}));
    voices[&a].complete = true;
    sdk::SoundDevice::mix(voices, out, 3);
    EXPECT_EQ(out[0], 400);
    EXPECT_EQ(out[2], 500);
    EXPECT_EQ(out[4], 0);
    EXPECT_TRUE(voices.empty());
}

}  // namespace
