/*
 * Checks what an asset reports about a clip: whether it can be read, whether it has a picture, its
 * length and its size. An asset object comes back even for a bad file, so callers must ask
 * isReadable() and error().
 */
#include "ClipFixture.h"
#include "platform/media/URLAsset.h"

#include <gtest/gtest.h>

using mediatest::clipURL;

TEST(URLAsset, DurationIsTheTracksRationalTime) {
    struct Case {
        const char* file;
        std::int64_t value;
        std::int32_t timescale;
    };
    // Value and timescale are compared separately, because 100/30 s has no exact decimal form and
    // 10/3 would be equal but not the same pair.
    const Case cases[] = {{"s600.mp4", 18000, 600}, {"s30.mp4", 100, 30}};
    for (const auto& c : cases) {
        auto asset = av::URLAsset::URLAssetWithURL(clipURL(c.file));
        ASSERT_TRUE(asset->isReadable()) << c.file << ": " << asset->error();
        EXPECT_TRUE(asset->hasVideo());
        EXPECT_EQ(asset->duration().value, c.value) << c.file;
        EXPECT_EQ(asset->duration().timescale, c.timescale) << c.file;
    }
    auto wide = av::URLAsset::URLAssetWithURL(clipURL("s30.mp4"));
    EXPECT_EQ(wide->naturalWidth(), 1136);
    EXPECT_EQ(wide->naturalHeight(), 640);
}

TEST(URLAsset, AudioOnlyHasALengthButNoPicture) {
    auto asset = av::URLAsset::URLAssetWithURL(clipURL("audio.m4a"));
    ASSERT_TRUE(asset->isReadable()) << asset->error();
    EXPECT_FALSE(asset->hasVideo());
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);
}

TEST(URLAsset, UnreadableGivesZeroDuration) {
    const char* files[] = {"missing.mp4", "empty.mp4", "not_a_movie.mp4", "truncated.mp4"};
    for (const char* f : files) {
        auto asset = av::URLAsset::URLAssetWithURL(clipURL(f));
        EXPECT_FALSE(asset->isReadable()) << f;
        EXPECT_FALSE(asset->error().empty()) << f;
        EXPECT_EQ(asset->duration().value, 0) << f;
        // The zero length is still a valid time, so code that divides it into steps gets 0 and
        // needs no special case.
        EXPECT_TRUE(asset->duration().isValid()) << f;
    }
    // A remote address is refused like an unreadable file.
    auto remote = av::URLAsset::URLAssetWithURL(*fnd::Url::URLWithString("http://example.com/a.mp4"));
    EXPECT_FALSE(remote->isReadable());
    EXPECT_EQ(remote->duration().value, 0);
}
