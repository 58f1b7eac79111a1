/*
 * Checks how fifteen thumbnails are taken from a clip: first the times alone, then frames from
 * fixture clips, then the editor screen that reads them on a thread. The time tests open no media,
 * so a failure there points at the arithmetic and not at decoding. In the screen tests the
 * thread's list reaches the timeline through the main queue, so the host's loop must be run before
 * images can be expected.
 */
#include "platform/foundation/Thread.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/media/ClipFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using editortest::ScreenTest;
using HXE = HXEVideoEditorViewController;

namespace {

// One duration and the step expected between neighbouring times, counted in units of timescale.
// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct Times {
    const char* name;
    av::MediaTime duration;
    std::int64_t step;
    std::int32_t timescale;
};
class ThumbnailTimes : public ::testing::TestWithParam<Times> {};

TEST_P(ThumbnailTimes, FifteenAtWholeSteps) {
    const Times t = GetParam();
    const auto times = HXE::thumbnailTimes(t.duration);
    // Fatal on purpose: the loop below indexes fifteen entries.
    ASSERT_EQ(times.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(times[k].value, k * t.step) << "k = " << k;
        EXPECT_EQ(times[k].timescale, t.timescale);
    }
}

// The step is the duration's value over 15, cut to whole units: 18000 / 15 = 1200, so k = 14 falls
// on 16800 / 600 = 28 s. 29 / 15 gives 1, so the last time is 14 s. With 14 units the step is 0
// and all fifteen times are the start. A negative duration is not divided (-300 / 15 would be -20)
// but counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Thumbnail, ThumbnailTimes,
    ::testing::Values(Times{"ThirtySecondsOver600", av::MediaTimeMake(18000, 600), 1200, 600},
                      Times{"HundredOver30", av::MediaTimeMake(100, 30), 6, 30},
                      Times{"TruncatedStep", av::MediaTimeMake(29, 1), 1, 1},
                      Times{"ShorterThan15Units", av::MediaTimeMake(14, 600), 0, 600},
                      Times{"Zero", av::MediaTime::zero(), 0, 1},
                      Times{"Negative", av::MediaTimeMake(-300, 600), 0, 600},
                      Times{"Invalid", av::MediaTime::invalid(), 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example on a real clip: frames from 0, 2, ..., 28 s, each a quarter of 320 x 180.
TEST(Thumbnail, ThirtySecondClipGivesFramesEveryTwoSeconds) {
    const auto images = HXE::getThumbnails(mediatest::clip("s600.mp4"));
    ASSERT_EQ(images.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(mediatest::secondOf(*images[k]), 2 * k) << "frame " << k;
        EXPECT_EQ(images[k]->size(), ui::Size(80, 45));
    }
}

TEST(Thumbnail, QuarterOf1136x640Is284x160) {
    const auto images = HXE::getThumbnails(mediatest::clip("s30.mp4"));
    ASSERT_EQ(images.size(), 15u);
    for (const auto& image : images) EXPECT_EQ(image->size(), ui::Size(284, 160));
}

TEST(Thumbnail, RotatedClipComesOutUpright) {
    const auto images = HXE::getThumbnails(mediatest::clip("rot90.mp4"));
    // Without this check an empty list would pass the loop below unseen.
    ASSERT_FALSE(images.empty());
    for (const auto& image : images) EXPECT_GT(image->size().height, image->size().width);
}

class ThumbnailUnreadable : public ::testing::TestWithParam<const char*> {};

TEST_P(ThumbnailUnreadable, GivesNoImages) {
    // Failure shows as an empty list; an exception escaping from the call would fail the test too.
    EXPECT_TRUE(HXE::getThumbnails(mediatest::clip(GetParam())).empty());
}

INSTANTIATE_TEST_SUITE_P(Thumbnail, ThumbnailUnreadable,
                         ::testing::Values("missing.mp4", "truncated.mp4", "audio.m4a", "empty.mp4",
                                           "not_a_movie.mp4", "zero_length.mp4"));

TEST(Thumbnail, StopsBetweenFramesWhenCancelled) {
    int asked = 0;
    // The callback is asked before each frame. Calls 1 to 3 answer false and let a frame through;
    // call 4 answers true and ends the work, so the three finished frames are kept and no fifth
    // question follows.
    const auto images = HXE::getThumbnails(mediatest::clip("s600.mp4"), [&] { return ++asked > 3; });
    EXPECT_EQ(images.size(), 3u);
    EXPECT_EQ(asked, 4);
}

// --- on the screen ---------------------------------------------------------------------------

std::shared_ptr<testhost::ScriptedRecording> realClip(testhost::TestHost& host, const std::string& name) {
    // The length is set here and not read from the file, so a recording can also be built over a
    // name with no file behind it.
    auto clip = host.recording();
    clip->lasting(30).atPath(mediatest::clip(name));
    return clip;
}

TEST_F(ScreenTest, TimelineShowsTheThumbnailsOfTheClip) {
    // Looked at before the run loop runs: the thread's list comes through the main queue, so
    // however fast the thread is, nothing can have arrived yet.
    HovrexEdit::editRecording(realClip(*host, "s600.mp4"), [this](int code) { results.push_back(code); });
    auto window = host->lastWindow();
    ASSERT_NE(window, nullptr);
    auto screen = std::dynamic_pointer_cast<HXEVideoEditorViewController>(window->presentedScreen());
    ASSERT_NE(screen, nullptr);
    auto& line = timeline(*screen);
    EXPECT_TRUE(line.images().empty()) << "nothing before the thread has delivered";
    host->advance(1);
    // Waits for the result and not for a fixed time, since the speed of the thread is unknown.
    ASSERT_TRUE(host->runUntil([&] { return !line.images().empty(); }));
    EXPECT_EQ(line.images().size(), 15u);
    EXPECT_EQ(line.imagesViewArray().size(), 15u);
}

TEST_F(ScreenTest, MissingClipLeavesTheStripEmptyAndTheEditorUsable) {
    auto screen = open(realClip(*host, "missing.mp4"));
    ASSERT_TRUE(host->runUntil([&] { return screen->thumbnailThread()->isFinished(); }));
    // A finished thread may still have a delivery queued. Without running the queue, the strip
    // could look empty only because nothing had arrived yet.
    host->runPending();
    EXPECT_TRUE(timeline(*screen).images().empty());
    screen->playButtonClickHander(nullptr);
    EXPECT_TRUE(screen->playButton()->isSelected());
}

// A new extraction cancels the running one; only the newest delivers.
TEST_F(ScreenTest, NewExtractionCancelsTheRunningOne) {
    auto screen = open(realClip(*host, "s600.mp4"));
    // Kept here because the next call puts another thread in its place on the screen.
    auto first = screen->thumbnailThread();
    screen->startThumbnailExtraction();
    auto second = screen->thumbnailThread();
    ASSERT_NE(first, second);
    // Either state is right: on a fast machine the first thread may be done before the second one
    // starts.
    EXPECT_TRUE(first->isCancelled() || first->isFinished());
    first->join();
    second->join();
    // Both threads are joined first, so whatever they posted is in the queue by now. A count of 15
    // and not 30 shows that two lists never add up.
    host->runPending();
    EXPECT_EQ(timeline(*screen).images().size(), 15u);
}

// Closing the editor while the strip is read: the thread is cancelled, stopped and joined before
// the screen is gone, nothing is handed to the destroyed screen, and the screen is destroyed on
// the main thread.
TEST_F(ScreenTest, DestroyedWhileExtractingDeliversNothing) {
    auto screen = HXE::initWithRecording(realClip(*host, "s600.mp4"), {}, {});
    screen->view();
    auto thread = screen->thumbnailThread();
    ASSERT_NE(thread, nullptr);
    std::weak_ptr<HXE> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired()) << "the running thread does not hold the screen";
    EXPECT_TRUE(thread->isCancelled());
    // Nothing waits between the reset and this check, so the join must have happened inside the
    // reset.
    EXPECT_TRUE(thread->isFinished()) << "the screen's end joins its thread";
    // Runs whatever the thread left in the queue, so that a late delivery would come up inside
    // this test.
    host->runPending();
}

}  // namespace
