/*
 * Checks how still pictures are taken from video clips by time: which frame answers, its size and
 * turn, and how often decoding happens. A test opens a clip as an asset, builds a generator on it
 * and asks for pictures one at a time or as a list. The clips' contents are known, so a grey level
 * or the place of a white quadrant proves which frame came back and which way up it is. The decode
 * counter belongs to one generator and keeps adding up, so tests that check it start with a fresh
 * one. Unreadable files must fail with an empty picture and an error, never block.
 */
#include "ClipFixture.h"
#include "platform/media/AssetImageGenerator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using av::AssetImageGenerator;
using av::MediaTime;
using av::MediaTimeMake;
using mediatest::clipURL;
using mediatest::red;
using mediatest::secondOf;

namespace {

// A file that cannot be read still gives a usable generator object here; the failure shows only
// when a picture is asked for. The tests on missing files depend on that, since they call through
// the pointer unchecked.
std::shared_ptr<AssetImageGenerator> generatorFor(const std::string& file) {
    auto generator =
        AssetImageGenerator::assetImageGeneratorWithAsset(av::URLAsset::URLAssetWithURL(clipURL(file)));
    generator->setAppliesPreferredTrackTransform(true);
    return generator;
}

}  // namespace

// The clip has a keyframe every second; the picture's grey level tells which second it shows.
TEST(AssetImageGenerator, EvenlySpacedFramesOfTheTimescale600Clip) {
    auto asset = av::URLAsset::URLAssetWithURL(clipURL("s600.mp4"));
    auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    // The clip lasts 18000 units of 1/600 s, so 15 even steps are 1200 units, or 2 s, each. Every
    // asked time therefore falls exactly on a keyframe.
    const std::int64_t step = static_cast<std::int64_t>(asset->duration().value / 15.0);
    ASSERT_EQ(step, 1200);
    for (int k = 0; k < 15; ++k) {
        MediaTime actual;
        auto image = generator->copyCGImageAtTime(MediaTimeMake(k * step, 600), &actual);
        ASSERT_TRUE(image) << "frame " << k;
        EXPECT_EQ(image->pixelWidth(), 320);
        EXPECT_EQ(image->pixelHeight(), 180);
        EXPECT_EQ(secondOf(*image), 2 * k);
        // With no tolerance: the time handed back is the keyframe's own, so k = 3 must give
        // 3600/600.
        EXPECT_EQ(actual, MediaTimeMake(1200 * k, 600)) << actual.value << "/" << actual.timescale;
    }
    // Fifteen different keyframes cost one decode each, with no extra frames decoded on the way to
    // them.
    EXPECT_EQ(generator->decodedFrameCount(), 15);
}

// Any time between keyframes is answered by the keyframe at or before it, never a later one,
// even where the file's order of decoding runs ahead of the order of showing.
TEST(AssetImageGenerator, AnswersWithTheKeyframeAtOrBefore) {
    struct Case {
        MediaTime asked;
        int second;
    };
    // 1199/600 is 1.998 s, one unit short of the keyframe at 2 s, so it must show second 1. A time
    // before the start, such as -30 s, gets the first keyframe instead of failing.
    const Case cases[] = {
        {MediaTimeMake(2900, 1000), 2}, {MediaTimeMake(1199, 600), 1}, {MediaTimeMake(1, 600), 0},
        {MediaTimeMake(-30, 1), 0},     {MediaTimeMake(29999, 1000), 29},
        {MediaTimeMake(90, 1), 29},  // past the end: the last keyframe
    };
    auto generator = generatorFor("s600.mp4");
    for (const auto& c : cases) {
        MediaTime actual;
        auto image = generator->copyCGImageAtTime(c.asked, &actual);
        ASSERT_TRUE(image) << c.asked.seconds();
        EXPECT_EQ(secondOf(*image), c.second) << c.asked.seconds();
        // The reported time is that of the picture, not of the request: asking for 2.9 s reports
        // 2.0.
        EXPECT_DOUBLE_EQ(actual.seconds(), c.second) << c.asked.seconds();
    }
}

// 5.1, 5.5 and 5.999 s all fall back to the keyframe at 5 s, so the generator must keep its last
// picture and hand it out again.
TEST(AssetImageGenerator, RequestsOnOneKeyframeDecodeItOnce) {
    auto generator = generatorFor("s600.mp4");
    auto first = generator->copyCGImageAtTime(MediaTimeMake(5100, 1000), nullptr);
    auto second = generator->copyCGImageAtTime(MediaTimeMake(5500, 1000), nullptr);
    MediaTime actual;
    auto third = generator->copyCGImageAtTime(MediaTimeMake(5999, 1000), &actual);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(generator->decodedFrameCount(), 1);
    // Compares the pointers, so the later request has to return the very same picture and not an
    // equal copy.
    EXPECT_EQ(first, third);
    // The actual time must be filled in even when the picture comes without a new decode.
    EXPECT_DOUBLE_EQ(actual.seconds(), 5.0);
    auto next = generator->copyCGImageAtTime(MediaTimeMake(6, 1), nullptr);
    ASSERT_TRUE(next);
    EXPECT_EQ(secondOf(*next), 6);
    // The count runs over the generator's whole life: one decode for second 5 and one for second
    // 6.
    EXPECT_EQ(generator->decodedFrameCount(), 2);
}

TEST(AssetImageGenerator, QuarterSizeThumbnailsOfThe1136x640Clip) {
    auto asset = av::URLAsset::URLAssetWithURL(clipURL("s30.mp4"));
    auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator->setAppliesPreferredTrackTransform(true);
    const std::int64_t step = static_cast<std::int64_t>(asset->duration().value / 15.0);
    // 100 / 15 is 6.67 and the cast cuts it to 6. The last request is then 84/30 = 2.8 s, still
    // inside the clip's 3.33 s.
    ASSERT_EQ(step, 6);
    int count = 0;
    for (int k = 0; k < 15; ++k) {
        auto frame = generator->copyCGImageAtTime(MediaTimeMake(k * step, 30), nullptr);
        ASSERT_TRUE(frame) << k;
        // The brackets round the size are needed: the preprocessor would otherwise take the comma
        // inside the braces as a separator of macro arguments.
        ASSERT_EQ(frame->size(), (ui::Size{1136, 640}));
        // A quarter of 1136 x 640 is exactly 284 x 160, so no rounding rule affects the expected
        // size.
        auto thumb = frame->scaledToSize({frame->size().width * 0.25, frame->size().height * 0.25});
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), 284);
        EXPECT_EQ(thumb->pixelHeight(), 160);
        ++count;
    }
    EXPECT_EQ(count, 15);
}

// The stored picture is black with a white top-left quadrant; upright, the white quadrant moves
// as the turn says and a quarter turn swaps width and height.
TEST(AssetImageGenerator, PreferredTransformTurnsFramesUpright) {
    struct Case {
        const char* file;
        bool applies;
        int width, height;
        bool whiteLeft, whiteTop;
    };
    // rot90.mp4 appears twice: with the transform off it must come out as stored, 160 x 90 with
    // white at top left; with it on, 90 x 160 with white at top right.
    const Case cases[] = {
        {"upright.mp4", true, 160, 90, true, true},  {"rot90.mp4", false, 160, 90, true, true},
        {"rot90.mp4", true, 90, 160, false, true},   {"rot180.mp4", true, 160, 90, false, false},
        {"rot270.mp4", true, 90, 160, true, false},
    };
    for (const auto& c : cases) {
        auto generator = generatorFor(c.file);
        // Overrides the setting that generatorFor has just switched on, and must come before the
        // first request.
        generator->setAppliesPreferredTrackTransform(c.applies);
        auto image = generator->copyCGImageAtTime(MediaTime::zero(), nullptr);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->pixelWidth(), c.width) << c.file;
        EXPECT_EQ(image->pixelHeight(), c.height) << c.file;
        const int w = image->pixelWidth(), h = image->pixelHeight();
        // Picks the middle of the quadrant that should be white. For the turned rot90.mp4, w = 90
        // and h = 160 give x = 67 and y = 40.
        const int x = c.whiteLeft ? w / 4 : 3 * w / 4, y = c.whiteTop ? h / 4 : 3 * h / 4;
        EXPECT_GT(red(*image, x, y), 200) << c.file << " applies " << c.applies;
        // The same point mirrored through the centre, (22, 119) in that example, lies in the
        // opposite quadrant and must be black. The limits 200 and 50 leave room for coding loss.
        EXPECT_LT(red(*image, w - 1 - x, h - 1 - y), 50) << c.file << " applies " << c.applies;
    }
}

TEST(AssetImageGenerator, FilesWithoutPicturesGiveNone) {
    const char* files[] = {"missing.mp4",  "empty.mp4",        "not_a_movie.mp4",
                           "truncated.mp4", "zero_length.mp4", "audio.m4a"};
    for (const char* f : files) {
        auto generator = generatorFor(f);
        // Asks one generator three times, so a first failure must not leave behind a state that
        // lets a later request succeed.
        for (int second : {0, 2, 28}) {
            // Starts from a valid time on purpose: finding it invalid afterwards proves that the
            // failing call overwrote it.
            MediaTime actual = MediaTimeMake(7, 1);
            std::string error;
            EXPECT_FALSE(generator->copyCGImageAtTime(MediaTimeMake(second, 1), &actual, &error)) << f;
            EXPECT_FALSE(actual.isValid()) << f;
            EXPECT_FALSE(error.empty()) << f;
        }
    }
    auto generator = generatorFor("s600.mp4");
    // A timescale of 0 makes the time invalid, which fails this request only; the next line shows
    // that the generator still works.
    EXPECT_FALSE(generator->copyCGImageAtTime(MediaTimeMake(1, 0), nullptr));
    EXPECT_TRUE(generator->copyCGImageAtTime(MediaTimeMake(1, 1), nullptr));
    // A null asset gives no generator at all, unlike an unreadable asset, which gives one that
    // yields no pictures.
    EXPECT_EQ(AssetImageGenerator::assetImageGeneratorWithAsset(nullptr), nullptr);
}

// The index promises 30 s but the bytes stop half way: refused at open, so no frame is looked
// for in what is not there.
TEST(AssetImageGenerator, TruncatedFileIsRefusedAtOpen) {
    auto asset = av::URLAsset::URLAssetWithURL(clipURL("truncated_index_first.mp4"));
    // Read before any generator exists, so the refusal has to come from opening the asset.
    EXPECT_FALSE(asset->isReadable());
    EXPECT_NE(asset->error().find("samples lie past the end of the file"), std::string::npos) << asset->error();
    auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    // Passes whether the refused asset gives no generator or one without pictures.
    EXPECT_FALSE(generator && generator->copyCGImageAtTime(MediaTimeMake(0, 1), nullptr));
}

// A named pipe would block a reader for ever; it is refused before it is opened.
TEST(AssetImageGenerator, NonRegularFileIsRefusedWithoutBlocking) {
    // Must be a writable array, because mkdtemp puts the final name in place of the X's.
    char dir[] = "/tmp/hovrex-media-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string fifo = std::string(dir) + "/clip.mp4";
    // Nothing ever opens the other end for writing, so a plain open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(fifo));
    EXPECT_FALSE(asset->isReadable());
    EXPECT_FALSE(AssetImageGenerator::assetImageGeneratorWithAsset(asset)->copyCGImageAtTime(
        MediaTime::zero(), nullptr));
    // rmdir removes only an empty directory, so the pipe has to go first.
    std::remove(fifo.c_str());
    rmdir(dir);
}

// Several times in one call: the answers match one-at-a-time requests (same keyframe, same
// place in the list) at the asked scale, a keyframe shared by neighbouring times is decoded
// once, and an invalid time leaves its slot empty.
TEST(AssetImageGenerator, ManyTimesAtOnceKeepTheirOrderAndDecodeEachKeyframeOnce) {
    // 300/600 is 0.5 s and shares keyframe 0 with the first entry; 7300/600 is 12.17 s and
    // 17990/600 is 29.98 s, so they show seconds 12 and 29.
    const std::vector<MediaTime> times = {MediaTimeMake(0, 600),    MediaTimeMake(300, 600),
                                          MediaTimeMake(7300, 600), MediaTime::invalid(),
                                          MediaTimeMake(9000, 600), MediaTimeMake(17990, 600)};
    // Runs parallel to times; -1 marks the invalid time, whose slot must be null.
    const int seconds[] = {0, 0, 12, -1, 15, 29};
    auto generator = generatorFor("s600.mp4");
    const auto images = generator->copyCGImagesAtTimes(times, 0.25);
    // Has to stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(images.size(), times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (seconds[k] < 0) {
            EXPECT_EQ(images[k], nullptr);
            continue;
        }
        ASSERT_TRUE(images[k]) << k;
        EXPECT_EQ(secondOf(*images[k]), seconds[k]) << k;
        EXPECT_EQ(images[k]->pixelWidth(), 80);
        EXPECT_EQ(images[k]->pixelHeight(), 45);
    }
    EXPECT_EQ(images[0], images[1]) << "one keyframe, one picture";
    // Five valid times fall on four keyframes: 0, 12, 15 and 29.
    EXPECT_EQ(generator->decodedFrameCount(), 4);

    // The scale applies to the upright picture: 90 x 160 halved is 45 x 80, not 80 x 45.
    const auto turned = generatorFor("rot90.mp4")->copyCGImagesAtTimes({MediaTime::zero()}, 0.5);
    ASSERT_TRUE(turned[0]);
    EXPECT_EQ(turned[0]->pixelWidth(), 45);
    EXPECT_EQ(turned[0]->pixelHeight(), 80);
    // Even for a file that cannot be opened the result has slots to index, each checked one null.
    EXPECT_TRUE(generatorFor("missing.mp4")->copyCGImagesAtTimes(times, 0.25)[0] == nullptr);
}
