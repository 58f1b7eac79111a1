// The editor with a commentary under way, drawn by the renderer in both shapes: the tips panel
// counting down, the voice commentary recording (red dot, level meter), and a finished face
// commentary in its player. Set HOVREX_SCREENSHOT_DIR to keep the PNGs (docs/screenshots).
#include "editor/HVEContext.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/render/Renderer.h"
#include "tests/editor/CommentaryFixture.h"
#include "tests/media/ClipFixture.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using editortest::CommentaryTest;

namespace {

enum class Moment { Countdown, Recording, Finished };
struct Shot {
    const char* name;
    bool portrait;
    Moment moment;
    const char* file;
};
class CommentaryRender : public CommentaryTest, public ::testing::WithParamInterface<Shot> {
protected:
    // A frame of a real clip in a player's layer, as a real player shows it.
    static void showFrame(QMVVideoPlayer& player, const char* clipName, int frame) {
        auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(
            av::URLAsset::URLAssetWithURL(mediatest::clipURL(clipName)));
        player.layer()->setContents(generator->copyCGImageAtTime(av::MediaTimeMake(frame, 30), nullptr));
        player.layer()->setContentsGravity(ui::LayerGravity::ResizeAspectFill);
    }
};

ui::Color at(const gfx::Bitmap& b, ui::Point p) {
    return b.color(static_cast<int>(std::floor(p.x * 2)), static_cast<int>(std::floor(p.y * 2)));
}
double brightest(const gfx::Bitmap& b, ui::Rect r) {
    double best = 0;
    for (double y = r.y(); y < r.maxY(); y += 0.5)
        for (double x = r.x(); x < r.maxX(); x += 0.5) best = std::max(best, at(b, {x, y}).blue);
    return best;
}
ui::Rect onScreen(const ui::View& v) { return v.convertRectToView(v.bounds(), nullptr); }

TEST_P(CommentaryRender, ShowsTheCommentary) {
    const Shot s = GetParam();
    for (const char* key : {"BUTTON_BACK", "BUTTON_COMMENT_VIDEO", "BUTTON_COMMENT_AUDIO", "BUTTON_OK",
                            "TEXT_INIT_AUDIO", "TEXT_INIT_VIDEO", "TEXT_RECORD_READY_IN"})
        host->context().setString(key, HVEContext::defaultContext()->localizedStringWithName(key));
    clip = host->recording();
    clip->lasting(100.0 / 30).atPath(mediatest::clip("s30.mp4"));
    screen = open(clip, s.portrait);
    ASSERT_NE(screen, nullptr);
    player = host->lastPlayer();
    player->becomesReady(100.0 / 30);
    showFrame(*player, "s30.mp4", 30);
    auto& line = timeline(*screen);
    ASSERT_TRUE(host->runUntil([&] { return !line.images().empty(); }));

    beginWithHeadset(s.moment == Moment::Finished ? HXECommentTypeVideo : HXECommentTypeAudio);
    ASSERT_TRUE(waitForCountdown());
    host->advance(1.2);  // "2" in the panel
    if (s.moment != Moment::Countdown) {
        host->advance(1.8);
        ASSERT_TRUE(screen->hasRecordComment());
        if (s.moment == Moment::Recording) {
            host->lastAudioRecorder()->setInputLevel(0.6f);
            mainPlayer().reportsState();  // playing: the play button fades, the bars stay
            host->advance(100.0 / 60);     // one blink: the dot is opaque again
        } else {
            player->playsTo(100.0 / 30);
            host->runPending();
            showFrame(*screen->commentView()->player(), "s30.mp4", 70);
            host->advance(1);
        }
    }
    screen->view()->layoutIfNeeded();

    gfx::Renderer renderer(2);
    const gfx::Bitmap bitmap = renderer.renderApplication(ui::Application::sharedApplication());
    ASSERT_FALSE(bitmap.isEmpty());
    auto view = screen->commentView();
    ASSERT_NE(view, nullptr);
    switch (s.moment) {
    case Moment::Countdown: {
        // White digits over the dimmed screen.
        EXPECT_EQ(screen->tipsPanel()->countDownLabel()->text(), "2");
        EXPECT_GT(brightest(bitmap, onScreen(*screen->tipsPanel()->countDownLabel())), 0.9);
        break;
    }
    case Moment::Recording: {
        // The dot is red, and the meter's bar stands 0.6 of its height.
        const ui::Rect dot = onScreen(*view->recordFlagView());
        const ui::Color red = at(bitmap, {dot.midX(), dot.midY()});
        EXPECT_GT(red.red, 0.7);
        EXPECT_LT(red.green, 0.3);
        const ui::Rect meter = view->audioMeteringBgView()->frame();
        EXPECT_DOUBLE_EQ(view->audioMeteringView()->frame().height(), meter.height() * 0.6f);
        break;
    }
    case Moment::Finished: {
        // The face player shows its picture in the square, with the close button.
        EXPECT_FALSE(view->closeButton()->isHidden());
        EXPECT_FALSE(view->player()->isHidden());
        EXPECT_GT(brightest(bitmap, onScreen(*view->player()).inset({10, 10, 10, 10})), 0.3);
        break;
    }
    }

    testhost::keepScreenshot(bitmap, s.file);
}

INSTANTIATE_TEST_SUITE_P(
    Commentary, CommentaryRender,
    ::testing::Values(
        Shot{"CountdownPortrait", true, Moment::Countdown, "commentary-countdown-portrait.png"},
        Shot{"CountdownLandscape", false, Moment::Countdown, "commentary-countdown-landscape.png"},
        Shot{"RecordingPortrait", true, Moment::Recording, "commentary-recording-portrait.png"},
        Shot{"RecordingLandscape", false, Moment::Recording, "commentary-recording-landscape.png"},
        Shot{"FacePortrait", true, Moment::Finished, "commentary-face-portrait.png"},
        Shot{"FaceLandscape", false, Moment::Finished, "commentary-face-landscape.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
