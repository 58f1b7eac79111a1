// One whole commentary of each kind as a user makes it: the tool-bar button, the headset sheet,
// the countdown, the clip playing through its trim, the commentary view, the commentary playing
// along with the next play, and its deletion through the close button.
#include "tests/editor/CommentaryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using editortest::CommentaryTest;
using testhost::Input;

namespace {

struct Kind {
    const char* name;
    HXECommentType type;
    const char* file;
};
class CommentaryScenario : public CommentaryTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(CommentaryScenario, RecordPlayAlongAndDelete) {
    const Kind k = GetParam();
    host->audioPlayersSilentFor(30);
    openEditor();
    auto& line = timeline(*screen);
    line.setStartValue(0.2);  // the trim runs from 6 s to 24 s
    line.setEndValue(0.8);
    session().setCategory(std::string(av::AVAudioSessionCategoryAmbient));

    // The button, and "record anyway" on the sheet that asks for a headset.
    ASSERT_TRUE(tapCommentButton(k.type));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->tag(), 100);
    ASSERT_TRUE(pressSheetButton(0));
    EXPECT_EQ(clip->commentType(), k.type);
    EXPECT_EQ(clip->commentPath(), tmp(k.file));
    EXPECT_EQ(mainPlayer().currentTime(), 6) << "the clip waits at the trim start";
    EXPECT_TRUE(screen->tipsPanel()->isDescendantOfView(screen->view().get()));

    // The countdown: 3, 2, 1, then the recording starts with the clip.
    ASSERT_TRUE(waitForCountdown());
    EXPECT_EQ(screen->tipsPanel()->countDownLabel()->text(), "3");
    auto view = screen->commentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->commentType(), k.type);
    host->advance(2.5);
    EXPECT_EQ(screen->tipsPanel()->countDownLabel()->text(), "1");
    EXPECT_FALSE(screen->hasRecordComment());
    host->advance(0.5);
    EXPECT_TRUE(screen->hasRecordComment());
    EXPECT_TRUE(view->recording());
    EXPECT_EQ(screen->tipsPanel()->superview(), nullptr);
    EXPECT_EQ(mainPlayer().state(), QMVVideoPlayerStatePlaying);
    if (k.type == HXECommentTypeAudio)
        EXPECT_TRUE(host->lastAudioRecorder()->isRecording());
    else
        EXPECT_TRUE(host->lastVideoRecorder()->isRecording());

    // While it records the screen takes no touch, and only the play button fades.
    mainPlayer().reportsState();
    host->advance(0.3);
    EXPECT_EQ(screen->playButton()->presentationAlpha(), 0);
    EXPECT_EQ(screen->toolBar()->presentationAlpha(), 1);
    Input::tapView(*screen->playButton());
    EXPECT_EQ(mainPlayer().state(), QMVVideoPlayerStatePlaying);

    // The clip reaches the trim end: the recording ends.
    mainPlayer().playsTo(12);
    mainPlayer().playsTo(24);
    EXPECT_FALSE(screen->hasRecordComment());
    EXPECT_FALSE(view->recording());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryAmbient);
    host->runPending();  // the video recorder's file is ready
    if (k.type == HXECommentTypeVideo) {
        ASSERT_NE(view->player(), nullptr);
        EXPECT_EQ(view->player()->url(), fnd::Url::fileURLWithPath(tmp(k.file)));
    } else {
        ASSERT_NE(screen->audioPlayer(), nullptr);
    }
    EXPECT_FALSE(view->closeButton()->isHidden());

    // Play again: the clip restarts at the trim start and the commentary with it, from 0.
    host->advance(1);
    host->calls().clear();
    ASSERT_TRUE(Input::tapView(*screen->playButton()));
    while (mainPlayer().completeSeek()) {
    }
    if (k.type == HXECommentTypeVideo) {
        auto& commentPlayer = static_cast<testhost::ScriptedPlayer&>(*view->player());
        ASSERT_TRUE(commentPlayer.completeSeek());
        EXPECT_TRUE(host->calls().inOrder({"player.seek(6)", "player.play", "player.seek(0)", "player.play"}));
        EXPECT_EQ(commentPlayer.state(), QMVVideoPlayerStatePlaying);
    } else {
        EXPECT_TRUE(host->calls().inOrder({"player.seek(6)", "player.setVolume(1)", "player.play",
                                           "player.setVolume(0.5)", "HXE_play"}));
    }

    // Pause, then delete through the close button and the sheet.
    ASSERT_TRUE(Input::tapView(*screen->playButton()));
    ASSERT_TRUE(Input::tapView(*view->closeButton()));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->tag(), 102);
    ASSERT_TRUE(pressSheetButton(0));
    EXPECT_EQ(screen->commentView(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(clip->commentType(), HXECommentTypeNone);
    EXPECT_EQ(screen->audioPlayer(), nullptr);
    EXPECT_TRUE(screen->hasEditVideo());

    // OK reports the edit.
    ASSERT_TRUE(Input::tapView(*screen->toolBar()->okButton()));
    screen.reset();
    host->advance(1);
    EXPECT_EQ(results, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryScenario,
                         ::testing::Values(Kind{"Voice", HXECommentTypeAudio, "comment.caf"},
                                           Kind{"Face", HXECommentTypeVideo, "comment.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
