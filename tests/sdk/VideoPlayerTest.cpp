// The reference host's player on a real clip: loading, the clock, seeks, the end, dispose.
#include "platform/media/VideoGravity.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "sdk/player/VideoPlayer.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <fstream>
#include <vector>

namespace {

using sdktest::HostTest;

struct Recorder : QMVVideoPlayerDelegate {
    std::vector<std::string> events;
    int timeUpdates = 0;
    std::string error;
    void videoPlayerReadyToPlay(QMVVideoPlayer*) override { events.push_back("ready"); }
    void videoPlayerLoadedFailWithError(QMVVideoPlayer*, const HXEError& e) override {
        events.push_back("failed");
        error = e.message;
    }
    void videoPlayerLoadedDurationChange(QMVVideoPlayer*) override { events.push_back("duration"); }
    void videoPlayerFinishedPlay(QMVVideoPlayer*) override { events.push_back("finished"); }
    void videoPlayerTimeUpdate(QMVVideoPlayer*) override { ++timeUpdates; }
    void videoPlayerPlaybackStateChange(QMVVideoPlayer* p) override {
        events.push_back("state" + std::to_string(p->state()));
    }
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

class Player : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Made by the host, so that the fixture's clock waits for its decoding answers.
        player = std::static_pointer_cast<sdk::VideoPlayer>(host->videoPlayerWithFrame({0, 0, 320, 180}));
        delegate = std::make_shared<Recorder>();
        player->setDelegate(delegate);
    }
    void TearDown() override {
        player.reset();
        HostTest::TearDown();
    }
    void load() {
        player->setUrl(fnd::Url::fileURLWithPath(clip()));
        ASSERT_TRUE(runUntil([&] { return player->isReady() || delegate->count("failed") > 0; }));
        ASSERT_TRUE(player->isReady()) << delegate->error;
        runUntil([&] { return !player->isBusy(); });
    }
    std::shared_ptr<sdk::VideoPlayer> player;
    std::shared_ptr<Recorder> delegate;
};

TEST_F(Player, LoadsTheClipAndShowsItsFirstPicture) {
    load();
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePaused);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"duration", "ready"}));
    // Converted straight to the layer's pixels: 320 x 180 points at the screen's scale 2.
    ASSERT_NE(player->layer()->contents(), nullptr);
    EXPECT_EQ(player->layer()->contents()->pixelWidth(), 640);
    EXPECT_EQ(player->layer()->contents()->pixelHeight(), 360);
    EXPECT_EQ(player->layer()->contents()->size(), ui::Size(320, 180));
    EXPECT_NEAR(player->shownFrameTime(), 0, 1e-6);
}

// The picture is shown as the track says it is turned, so it matches the strip: white top-right
// for a 90 degree turn of a picture that is white top-left, and it fills the player's height.
TEST_F(Player, ShowsARotatedClipUpright) {
    player->setUrl(fnd::Url::fileURLWithPath(std::string(HOVREX_MEDIA_CLIPS) + "/rot90.mp4"));
    ASSERT_TRUE(runUntil([&] { return player->isReady(); }));
    const auto& image = player->layer()->contents();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 203);  // 90 x 160 fitted into 320 x 180 points at scale 2
    EXPECT_EQ(image->pixelHeight(), 360);
    const auto red = [&](int x, int y) { return (image->pixelAt(x, y) >> 16) & 0xff; };
    EXPECT_GT(red(3 * 203 / 4, 360 / 4), 200u);
    EXPECT_LT(red(203 / 4, 360 / 4), 50u);
}

// The picture is converted to the size the layer draws it at, for each gravity.
TEST(PlayerTarget, IsTheDrawnSizeInPixels) {
    using G = ui::LayerGravity;
    const struct {
        ui::Size box;
        double scale;
        G gravity;
        int videoWidth, videoHeight;
        int width, height;
    } cases[] = {
        {{568, 320}, 2, G::ResizeAspect, 1920, 1080, 1136, 639},      // fitted by height
        {{568, 320}, 2, G::ResizeAspectFill, 1920, 1080, 1138, 640},  // filled by width
        {{568, 320}, 2, G::Resize, 1080, 1920, 1136, 640},           // stretched
        {{568, 320}, 2, G::ResizeAspect, 1080, 1920, 360, 640},      // portrait in landscape
        {{100, 100}, 1, G::ResizeAspectFill, 16, 9, 178, 100},       // small pictures scaled up
        {{1e6, 1e6}, 1, G::Resize, 16, 9, 6144, 6144},               // cut to the converter's limit
        {{0, 320}, 2, G::ResizeAspect, 1920, 1080, 0, 0},            // no area: the decoder's own
        {{568, 320}, 2, G::ResizeAspect, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto t = sdk::VideoPlayer::targetFor(c.box, c.scale, c.gravity, c.videoWidth, c.videoHeight);
        EXPECT_EQ(t.width, c.width) << c.box.width << "x" << c.box.height << " " << c.videoWidth;
        EXPECT_EQ(t.height, c.height) << c.box.width << "x" << c.box.height << " " << c.videoWidth;
    }
}

TEST_F(Player, UnreadableFilesReportFailureAndNeverReady) {
    const std::string bad = scratch("bad") + "/garbage.mp4";
    std::ofstream(bad) << "this is not a video";
    for (const std::string& path : {bad, std::string("/nonexistent/clip.mp4")}) {
        delegate->events.clear();
        player->setUrl(fnd::Url::fileURLWithPath(path));
        ASSERT_TRUE(runUntil([&] { return delegate->count("failed") == 1; })) << path;
        EXPECT_FALSE(player->isReady());
        EXPECT_EQ(delegate->count("ready"), 0);
        EXPECT_FALSE(delegate->error.empty());
    }
}

TEST_F(Player, PlaysByTheRunLoopClockWithTenTimeUpdatesASecond) {
    load();
    player->play();
    advance(1.0);
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-6);
    EXPECT_GE(delegate->timeUpdates, 9);
    EXPECT_LE(delegate->timeUpdates, 11);
    // The picture on show is the one due now (30 fps: within a frame).
    EXPECT_NEAR(player->shownFrameTime(), 1.0, 1.0 / 30 + 1e-6);
    EXPECT_EQ(delegate->count("state1"), 1);

    player->pause();
    advance(0.5);
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-6);
    EXPECT_EQ(delegate->count("state2"), 1);
    const int updates = delegate->timeUpdates;
    advance(0.5);
    EXPECT_EQ(delegate->timeUpdates, updates);
}

TEST_F(Player, HoldsNoMorePicturesAheadThanItsCap) {
    load();
    player->play();
    // Each tick takes a picture, so every request is asked with the queue short of full.
    advance(1.0);
    EXPECT_GT(player->stats().shown, 25);
    EXPECT_EQ(player->stats().mostAhead, sdk::VideoPlayer::kFramesAhead);
}

TEST_F(Player, SeekShowsThePictureAtTheTargetThenCompletes) {
    load();
    std::vector<bool> done;
    player->seek(0.5, [&](bool f) { done.push_back(f); });  // superseded
    player->seek(1.5, [&](bool f) { done.push_back(f); });
    EXPECT_NEAR(player->currentTime(), 1.5, 1e-9);
    ASSERT_TRUE(runUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    EXPECT_NEAR(player->shownFrameTime(), 1.5, 1.0 / 30 + 1e-6);
    // Out of range seeks land on the ends.
    player->seek(-4, {});
    EXPECT_EQ(player->currentTime(), 0);
    player->seek(99, {});
    EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9);
}

TEST_F(Player, FinishesOnceAtTheEndAndPlaysAgainFromTheStart) {
    load();
    player->seek(1.5, {});
    player->play();
    advance(1.0);
    EXPECT_EQ(delegate->count("finished"), 1);
    EXPECT_EQ(player->state(), QMVVideoPlayerStateStopped);
    EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9);
    advance(0.5);
    EXPECT_EQ(delegate->count("finished"), 1);

    player->play();
    advance(0.2);
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    EXPECT_NEAR(player->currentTime(), 0.2, 1e-6);
}

TEST_F(Player, DisposeStopsEveryReport) {
    load();
    player->play();
    advance(0.3);
    bool seekDone = true;
    player->seek(1.0, [&](bool f) { seekDone = f; });
    player->dispose();
    delegate->events.clear();
    delegate->timeUpdates = 0;
    advance(2.5);
    runUntil([&] { return !seekDone; }, 2);
    EXPECT_FALSE(seekDone);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(delegate->timeUpdates, 0);
    EXPECT_EQ(player->state(), QMVVideoPlayerStateStopped);
    player->play();
    EXPECT_EQ(player->state(), QMVVideoPlayerStateStopped);
}

TEST_F(Player, PlayBeforeReadyStartsOnceLoaded) {
    player->setUrl(fnd::Url::fileURLWithPath(clip()));
    player->play();
    ASSERT_TRUE(runUntil([&] { return player->isReady(); }));
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
}

TEST_F(Player, GravityNamesPickTheLayerGravity) {
    const struct {
        std::string_view name;
        ui::LayerGravity gravity;
    } cases[] = {{av::AVLayerVideoGravityResize, ui::LayerGravity::Resize},
                 {av::AVLayerVideoGravityResizeAspect, ui::LayerGravity::ResizeAspect},
                 {av::AVLayerVideoGravityResizeAspectFill, ui::LayerGravity::ResizeAspectFill},
                 {"nonsense", ui::LayerGravity::ResizeAspect}};
    for (const auto& c : cases) {
        player->setGravity(c.name);
        EXPECT_EQ(player->layer()->contentsGravity(), c.gravity) << c.name;
    }
}

TEST_F(Player, ADeletedPlayerLetsItsQueueAnswerIntoTheVoid) {
    player->setUrl(fnd::Url::fileURLWithPath(clip()));
    player.reset();  // the load is still on the decoding queue
    runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(delegate->events.empty());
}

}  // namespace

namespace {

// The sound track comes in pieces that follow on without gap or overlap to the track's end,
// each of the length asked for but the last; after a seek the next piece holds the asked time.
// Decoding far behind the clock jumps to the keyframe before it instead of decoding every
// picture on the way (the clip's keyframes are a second apart), counts what it never decoded,
// and catches up to the clock from there; a picture barely late skips nothing.
TEST_F(Player, DecodingBehindTheClockJumpsToTheKeyframeBeforeItAndCountsTheSkip) {
    std::string error;
    auto decoder = sdk::VideoDecoder::open(clip(8), &error);
    ASSERT_TRUE(decoder) << error;
    // The catching up is checked, not the wall-clock budget that cuts it short on a slow
    // machine (a sanitizer's build on two busy cores ran past 0.2 s).
    decoder->setLateBudget(60);
    auto first = decoder->next();
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->time, 0.0, 1e-6);
    const auto second = decoder->next(first->time + 1.5 / 30);  // a frame late at most: shown
    ASSERT_TRUE(second);
    EXPECT_EQ(decoder->skippedCount(), 0);

    auto far = decoder->next(5.3);
    ASSERT_TRUE(far);
    EXPECT_GE(far->time, 4.9);
    EXPECT_LE(far->time, 5.3 + 1.0 / 30);
    // About 150 pictures lie between; those up to the keyframe were never decoded.
    EXPECT_GE(decoder->skippedCount(), 120);
    EXPECT_LE(decoder->skippedCount(), decoder->droppedCount());
    EXPECT_LE(decoder->droppedCount(), 160);

    // Behind still, within the keyframe's group: decoded on to the clock's picture.
    auto caught = decoder->next(5.6);
    ASSERT_TRUE(caught);
    EXPECT_GT(caught->time + 1.0 / 30, 5.6 - 1e-6);
    EXPECT_FALSE(decoder->behind());  // the picture handed out was due, not late
    // On time again: the next picture follows on, nothing more skipped.
    const int skipped = decoder->skippedCount();
    auto next = decoder->next(caught->time);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->time - caught->time, 1.0 / 30, 1e-3);
    EXPECT_FALSE(decoder->behind());
    EXPECT_EQ(decoder->skippedCount(), skipped);
}

TEST_F(Player, SoundComesInPiecesThatFollowOnToTheEndAndASeekLandsOnTheTime) {
    auto stream = sdk::VideoDecoder::SoundStream::open(clip(8));
    ASSERT_TRUE(stream);
    ASSERT_GT(stream->rate(), 0);
    double at = 0, total = 0;
    int pieces = 0;
    while (auto p = stream->read(0.5)) {
        const double length = static_cast<double>(p->samples->size() / p->channels) / p->rate;
        EXPECT_NEAR(p->time, at, 2.0 / p->rate) << "piece " << pieces;
        at = p->time + length;
        total += length;
        if (at < 7.5) {
            EXPECT_GE(length, 0.5);
        }
        ++pieces;
    }
    EXPECT_NEAR(total, 8.0, 0.05);
    EXPECT_GE(pieces, 16);
    EXPECT_FALSE(stream->read(0.5));

    ASSERT_TRUE(stream->seek(5.0));
    auto p = stream->read(0.5);
    ASSERT_TRUE(p);
    EXPECT_LE(p->time, 5.0);
    EXPECT_GT(p->time + static_cast<double>(p->samples->size() / p->channels) / p->rate, 5.5);
    EXPECT_GT(p->time, 4.9);

    EXPECT_FALSE(sdk::VideoDecoder::SoundStream::open(std::string(HOVREX_MEDIA_CLIPS) + "/silent.mp4"));
}

}  // namespace
