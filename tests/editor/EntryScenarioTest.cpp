// One whole edit as a user makes it: open, play, drag the left handle with a finger, OK.
#include "tests/editor/ScreenFixture.h"
#include "tests/support/Input.h"

#include <gtest/gtest.h>

using editortest::ScreenTest;
using testhost::Input;

namespace {

TEST_F(ScreenTest, UserTrimsTheStartAndConfirms) {
    clip = host->recording();
    clip->lasting(30);
    auto screen = open(clip);
    ASSERT_NE(screen, nullptr);
    std::weak_ptr<HXEVideoEditorViewController> weak = screen;
    player = host->lastPlayer();
    player->becomesReady(30);
    while (player->completeSeek()) {
    }

    // Play: the clip runs and the bars fade out.
    ASSERT_TRUE(Input::tapView(*screen->playButton()));
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    player->reportsState();
    host->advance(0.3);
    EXPECT_EQ(screen->topBar()->presentationAlpha(), 0);
    player->playsTo(3);

    // A tap on the video brings the bars back; then the left handle is dragged 80 points right.
    ASSERT_TRUE(Input::tap({300, 160}));
    host->advance(0.3);
    auto& line = timeline(*screen);
    const ui::Point handle = line.convertPointToView({line.trimView()->frame().x() + 8, 15}, nullptr);
    ASSERT_TRUE(Input::drag(handle, {handle.x + 80, handle.y}, 8, 0.02));
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePaused) << "a drag pauses the clip";
    // The handle follows the finger: about 80 of the play head's travel along the strip.
    const double expected = line.startValue();
    EXPECT_NEAR(expected, 80 / line.thumbTotalWidth(), 10 / line.thumbTotalWidth());
    EXPECT_DOUBLE_EQ(screen->newTrimStart(), line.startValue() * 30);
    EXPECT_EQ(screen->newTrimEnd(), 30);

    // OK: the trim goes to the recording, the editor closes, the caller hears 0.
    ASSERT_TRUE(Input::tapView(*screen->toolBar()->okButton()));
    EXPECT_TRUE(screen->indicatorView()->isAnimating());
    screen.reset();
    host->advance(1);
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_TRUE(clip->hasTrim());
    EXPECT_NEAR(clip->trimStart(), expected * 30, 1e-9);
    EXPECT_GE(clip->trimStart(), 1);
    EXPECT_EQ(clip->trimEnd(), 30);
    EXPECT_FALSE(host->context().isOrientationLocked());
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(host->calls().count("Hovrex.resumeAllSound"), 1);
}

}  // namespace
