/*
 * Checks how the video editor screen drives its player, timeline, audio commentary and trim, from
 * the player's first ready report to OK or Back. A test sets up a recording on the scripted host,
 * opens a screen on it, then feeds the player ready, time and state reports by hand and reads back
 * the screen's state and the host's call log. The log is shared and keeps growing, so tests clear
 * it after setup when they want to see just the commands of the step under test. The timeline
 * holds fractions from 0 to 1 while the player and the trim use seconds, so 0.1 on a 20 s clip
 * means 2 s.
 */
#include "host/QMVVideoPlayer.h"
#include "platform/media/AudioPlayer.h"
#include "tests/editor/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using editortest::ScreenTest;

namespace {

// --- the first ready report ------------------------------------------------------------------

struct Ready {
    // Used as the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    bool trimmed;
    // In seconds, and read only when trimmed is set.
    double start, end;
    // The same trim as fractions of the 20 s clip: 2..10 s becomes 0.1..0.5, and no trim becomes
    // 0..1.
    double startValue, endValue;
    std::string seek;
};
class PlaybackReady : public ScreenTest, public ::testing::WithParamInterface<Ready> {};

TEST_P(PlaybackReady, ShowsTheTrimAndStandsAtItsStart) {
    const Ready r = GetParam();
    clip = host->recording();
    clip->lasting(20);
    if (r.trimmed) clip->trimmed(r.start, r.end);
    auto screen = open(clip);
    player = host->lastPlayer();
    // Drops what opening the screen logged, so the seeks counted below come from ready reports
    // alone.
    host->calls().clear();
    player->becomesReady(20);
    EXPECT_TRUE(screen->initialized());
    EXPECT_DOUBLE_EQ(timeline(*screen).startValue(), r.startValue);
    EXPECT_DOUBLE_EQ(timeline(*screen).endValue(), r.endValue);
    // An untrimmed clip shows 0 as its play time although the seek goes to 0.1, so the two are
    // checked separately.
    EXPECT_EQ(screen->topBar()->playTime(), r.trimmed ? r.start : 0);
    EXPECT_EQ(host->calls().commandsStartingWith("player.seek"), std::vector<std::string>{r.seek});
    // A later ready report only refreshes the duration.
    player->becomesReady(21);
    EXPECT_EQ(screen->topBar()->duration(), 21);
    // The log was not cleared in between, so a count of one proves that the second report sent no
    // further seek and cannot throw the user back to the start.
    EXPECT_EQ(host->calls().commandsStartingWith("player.seek").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Playback, PlaybackReady,
                         ::testing::Values(Ready{"Untrimmed", false, 0, 0, 0, 1, "player.seek(0.1)"},
                                           Ready{"Trimmed", true, 2, 10, 0.1, 0.5, "player.seek(2)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- stopping at the trim end ----------------------------------------------------------------

TEST_F(ScreenTest, TimeUpdateExactlyAtTheTrimEndStops) {
    // The trim ends at 10 s, halfway through the clip, so the stop can only come from the trim and
    // not from the clip running out.
    clip = host->recording();
    clip->lasting(20).trimmed(0, 10);
    auto screen = open(clip);
    player = host->lastPlayer();
    player->becomesReady(20);
    screen->playButtonClickHander(nullptr);
    // The click alone is not enough here: the panel is checked after the player has reported its
    // state back to the screen.
    player->reportsState();
    ASSERT_TRUE(screen->controlPanelHidden());
    host->calls().clear();
    player->playsTo(9.99);
    EXPECT_EQ(host->calls().count("player.pause"), 0);
    // The label drops the fraction instead of rounding: 9.99 s shows as nine seconds.
    EXPECT_EQ(screen->topBar()->leftLabel()->text(), "00:09");
    // The end itself counts as reached. A strict comparison would let the player run on past 10
    // until the next report.
    player->playsTo(10);
    EXPECT_EQ(host->calls().count("player.pause"), 1);
    EXPECT_FALSE(screen->playButton()->isSelected());
    EXPECT_TRUE(screen->finishedPlay());
    EXPECT_FALSE(screen->controlPanelHidden());
    // The panel counts as shown at once, but the alpha actually on screen is read after 0.3 s of
    // host time.
    host->advance(0.3);
    EXPECT_EQ(screen->topBar()->presentationAlpha(), 1);
}

TEST_F(ScreenTest, ReportsOfAnotherPlayerAreIgnored) {
    auto screen = openReady(20);
    // The second player gets a call log of its own, so nothing it does can show up among the
    // screen's commands.
    auto other = std::make_shared<testhost::ScriptedPlayer>(ui::Rect{}, std::make_shared<testhost::CallLog>());
    other->becomesReady(20);
    other->playsTo(20);
    // The stranger stands at 20, which is also the end of this screen's clip. If the screen took
    // the time from whichever player reports, it would finish here.
    screen->videoPlayerTimeUpdate(other.get());
    EXPECT_FALSE(screen->finishedPlay());
    EXPECT_EQ(screen->topBar()->playTime(), 0);
}

// --- play, pause, restart --------------------------------------------------------------------

TEST_F(ScreenTest, PlayPauseAndRestartFromTheTrimStart) {
    clip = host->recording();
    clip->lasting(20).trimmed(4, 12);
    auto screen = open(clip);
    player = host->lastPlayer();
    player->becomesReady(20);
    host->calls().clear();

    screen->playButtonClickHander(nullptr);
    EXPECT_TRUE(screen->playButton()->isSelected());
    // The volume must be set before playback starts. It is full because this clip has no audio
    // commentary.
    EXPECT_TRUE(host->calls().inOrder({"player.setVolume(1)", "player.play"}));
    player->reportsState();
    EXPECT_TRUE(screen->controlPanelHidden());

    screen->playButtonClickHander(nullptr);
    EXPECT_FALSE(screen->playButton()->isSelected());
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePaused);

    screen->playButtonClickHander(nullptr);
    player->playsTo(12);  // the trim end
    ASSERT_TRUE(screen->finishedPlay());
    host->calls().clear();
    screen->playButtonClickHander(nullptr);
    EXPECT_FALSE(screen->finishedPlay()) << "cleared at once, not in the seek's completion";
    // Comparing the whole list shows that the seek is the only command so far: volume and play
    // wait until the seek has completed, so no frame from the old position is played.
    EXPECT_EQ(host->calls().commands(), std::vector<std::string>{"player.seek(4)"});
    // Completes pending seeks until none is left.
    while (player->completeSeek()) {
    }
    EXPECT_TRUE(host->calls().inOrder({"player.seek(4)", "player.setVolume(1)", "player.play"}));
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
}

// The restart's seek completes after the screen has gone: the player still plays (it is alive),
// the screen is skipped.
TEST_F(ScreenTest, SeekCompletionAfterTheScreenHasGoneSkipsTheScreen) {
    host->audioPlayersSilentFor(20);
    clip = host->recording();
    clip->lasting(20).withComment(HXECommentTypeAudio, "/tmp/comment.caf");
    auto screen = HXEVideoEditorViewController::initWithRecording(clip, {}, {});
    screen->view();
    player = host->lastPlayer();
    player->becomesReady(20);
    screen->playButtonClickHander(nullptr);
    player->playsTo(20);
    screen->playButtonClickHander(nullptr);
    std::weak_ptr<HXEVideoEditorViewController> weak = screen;
    screen.reset();
    ASSERT_TRUE(weak.expired()) << "a pending seek completion must not keep the screen";
    // Cleared after the screen is gone, so whatever is logged from here on comes from the seek's
    // completion.
    host->calls().clear();
    while (player->completeSeek()) {
    }
    EXPECT_TRUE(host->calls().has("player.play"));
    // The commentary belongs to the screen, so it must stay silent even though the clip's player
    // starts.
    EXPECT_FALSE(host->calls().has("HXE_play"));
}

// An audio commentary restarts from 0 with the clip at half volume, and resumes where it stood
// after a pause.
TEST_F(ScreenTest, AudioCommentaryPlaysAlong) {
    host->audioPlayersSilentFor(20);
    clip = host->recording();
    clip->lasting(20).withComment(HXECommentTypeAudio, "/tmp/comment.caf");
    auto screen = open(clip);
    ASSERT_NE(screen->audioPlayer(), nullptr);
    EXPECT_TRUE(host->calls().has("HXE_initWithContentsOfURL(/tmp/comment.caf, none)"));
    player = host->lastPlayer();
    player->becomesReady(20);

    screen->playButtonClickHander(nullptr);
    player->playsTo(20);  // finished: the next play restarts everything
    // Moves the commentary away from 0, so that finding it at 0 after the restart proves it was
    // rewound.
    screen->audioPlayer()->setCurrentTime(7);
    screen->playButtonClickHander(nullptr);
    while (player->completeSeek()) {
    }
    EXPECT_TRUE(screen->commentPlayed());
    EXPECT_TRUE(screen->audioPlayer()->isPlaying());
    EXPECT_EQ(screen->audioPlayer()->currentTime(), 0);
    EXPECT_EQ(player->volume(), 0.5f);

    // Two seconds of host time move the commentary from 0 to 2, the position that the pause must
    // keep.
    host->advance(2);
    screen->playButtonClickHander(nullptr);  // pause
    player->reportsState();
    EXPECT_FALSE(screen->audioPlayer()->isPlaying());
    EXPECT_DOUBLE_EQ(screen->audioPlayer()->currentTime(), 2);
    // The clip has not finished this time, so no restart happens and there is no seek to complete
    // before playing.
    screen->playButtonClickHander(nullptr);  // play again: resumes, not from 0
    EXPECT_TRUE(screen->audioPlayer()->isPlaying());
    EXPECT_DOUBLE_EQ(screen->audioPlayer()->currentTime(), 2);
    EXPECT_EQ(player->volume(), 0.5f);
    host->advance(1);
    EXPECT_DOUBLE_EQ(screen->audioPlayer()->currentTime(), 3);
}

// --- the timeline's drags --------------------------------------------------------------------

using Handler = void (HXEVideoEditorViewController::*)(HXE_VideoEditorViewProgressView*);
// One row per drag callback. The commands are compared as a complete list in order; newStart and
// newEnd are the pending trim in seconds after the call.
struct Drag {
    const char* name;
    Handler handler;
    std::vector<std::string> commands;
    double newStart, newEnd;
};
class PlaybackDrag : public ScreenTest, public ::testing::WithParamInterface<Drag> {};

// A 20 s clip, timeline at start 0.1, end 0.8, play head 0.4.
TEST_P(PlaybackDrag, PausesSeeksAndKeepsTheTrim) {
    const Drag d = GetParam();
    auto screen = openReady(20);
    auto& line = timeline(*screen);
    line.setStartValue(0.1);
    line.setEndValue(0.8);
    line.setPlayedValue(0.4);
    // Starts playback before the log is cleared, so each begin callback has a running player to
    // pause and this play is not counted.
    player->play();
    host->calls().clear();
    ((*screen).*d.handler)(&line);
    EXPECT_EQ(host->calls().commands(), d.commands);
    EXPECT_DOUBLE_EQ(screen->newTrimStart(), d.newStart);
    EXPECT_DOUBLE_EQ(screen->newTrimEnd(), d.newEnd);
}

using C = HXEVideoEditorViewController;
// On the 20 s clip the fractions give 2 s for the start, 16 s for the end and 8 s for the play
// head. Beginning a handle drag seeks to that handle, while the window uses the play head. Only
// the ends of trim drags write the pending trim and remove the comment, and each handle changes
// just its own side: LeftEnd gives 2..20, RightEnd 0..16. Dragging the play head leaves both
// alone.
INSTANTIATE_TEST_SUITE_P(
    Playback, PlaybackDrag,
    ::testing::Values(
        Drag{"LeftBegin", &C::progressViewLeftTrimBeginDrag, {"player.pause", "player.seek(2)"}, 0, 20},
        Drag{"RightBegin", &C::progressViewRightTrimBeginDrag, {"player.pause", "player.seek(16)"}, 0, 20},
        Drag{"WindowBegin", &C::progressViewTrimBeginDrag, {"player.pause", "player.seek(8)"}, 0, 20},
        Drag{"ThumbBegin", &C::progressViewThumbBeginDrag, {"player.pause"}, 0, 20},
        Drag{"LeftEnd", &C::progressViewLeftTrimEndDrag, {"player.seek(8)", "recording.removeComment"}, 2, 20},
        Drag{"RightEnd", &C::progressViewRightTrimEndDrag, {"player.seek(8)", "recording.removeComment"}, 0, 16},
        Drag{"WindowEnd", &C::progressViewTrimEndDrag, {"player.seek(8)", "recording.removeComment"}, 2, 16},
        Drag{"ThumbEnd", &C::progressViewThumbEndDrag, {"player.seek(8)"}, 0, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, PlayHeadDragMovesAnAudioCommentaryAndClearsFinished) {
    host->audioPlayersSilentFor(20);
    clip = host->recording();
    clip->lasting(20).withComment(HXECommentTypeAudio, "/tmp/comment.caf");
    auto screen = open(clip);
    player = host->lastPlayer();
    player->becomesReady(20);
    player->playsTo(20);
    ASSERT_TRUE(screen->finishedPlay());
    auto& line = timeline(*screen);
    line.setStartValue(0.1);
    line.setPlayedValue(0.4);
    screen->progressViewThumbEndDrag(&line);
    EXPECT_FALSE(screen->finishedPlay());
    // The commentary's time counts from the trim start, not from the clip's start: (0.4 - 0.1) *
    // 20 = 6, where the clip itself is at 8.
    EXPECT_DOUBLE_EQ(screen->audioPlayer()->currentTime(), 6);
    // The next play continues from the dragged place.
    host->calls().clear();
    // Had the finished flag survived the drag, this click would seek back to the trim start and
    // lose the chosen place.
    screen->playButtonClickHander(nullptr);
    EXPECT_EQ(host->calls().commandsStartingWith("player.seek").size(), 0u);
}

// Ending a trim drag drops the commentary however small the move; OK then reports no edit.
TEST_F(ScreenTest, TrimDragDropsTheCommentaryButIsNoEdit) {
    host->audioPlayersSilentFor(20);
    clip = host->recording();
    clip->lasting(20).withComment(HXECommentTypeAudio, "/tmp/comment.caf");
    std::vector<bool> edits;
    auto screen = HXEVideoEditorViewController::initWithRecording(
        clip, [&](bool edited) { edits.push_back(edited); }, {});
    screen->view();
    player = host->lastPlayer();
    player->becomesReady(20);
    ASSERT_NE(screen->audioPlayer(), nullptr);
    auto& line = timeline(*screen);
    line.setStartValue(0.01);  // 0.2 s: below a whole second
    screen->progressViewLeftTrimEndDrag(&line);
    EXPECT_EQ(clip->commentType(), HXECommentTypeNone);
    EXPECT_EQ(screen->audioPlayer(), nullptr);
    screen->okButtonClickHandler(nullptr);
    // The result is read once the last reference to the screen is dropped. The start moved from 0
    // to 0.2, which is still second 0, so the callback gets false.
    screen.reset();
    EXPECT_EQ(edits, std::vector<bool>{false});
    EXPECT_EQ(host->calls().commandsStartingWith("recording.trimFromTime").size(), 0u);
}

// The strip takes drags as soon as it knows the recording's length, before the player knows its
// own: such a drag must not collapse the trim to nothing.
TEST_F(ScreenTest, TrimDragBeforeTheClipIsReadyKeepsTheTrim) {
    clip = host->recording();
    clip->lasting(30).trimmed(2, 20);
    // No ready report is sent in this test, so the player's duration stays unknown. Multiplying
    // 0.2 and 0.5 by a length of zero would give the trim 0..0.
    auto screen = open(clip);
    auto& line = timeline(*screen);
    line.setStartValue(0.2);
    line.setEndValue(0.5);
    screen->progressViewLeftTrimEndDrag(&line);
    screen->progressViewRightTrimEndDrag(&line);
    screen->progressViewTrimEndDrag(&line);
    EXPECT_DOUBLE_EQ(screen->newTrimStart(), 2);
    EXPECT_DOUBLE_EQ(screen->newTrimEnd(), 20);
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(1);
    // The fixture records 0 for an OK without an edit; leaving by the back button records 1, as
    // the test of that button below shows.
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(host->calls().commandsStartingWith("recording.trimFromTime").size(), 0u);
}

// --- OK's whole-second test ------------------------------------------------------------------

struct WholeSecond {
    // One row per change of trim, in seconds. The trim text is the command expected when applied
    // is true and is ignored otherwise.
    const char* name;
    double oldStart, oldEnd, newStart, newEnd;
    bool applied;
    std::string trim;
};
class PlaybackOK : public ScreenTest, public ::testing::WithParamInterface<WholeSecond> {};

TEST_P(PlaybackOK, AppliesOnlyAChangeOfWholeSeconds) {
    const WholeSecond w = GetParam();
    clip = host->recording();
    clip->lasting(30).trimmed(w.oldStart, w.oldEnd);
    std::vector<bool> edits;
    auto screen = HXEVideoEditorViewController::initWithRecording(
        clip, [&](bool edited) { edits.push_back(edited); }, {});
    screen->view();
    // Sets the pending trim directly, so the case depends neither on the timeline nor on a ready
    // player.
    screen->setNewTrimStart(w.newStart);
    screen->setNewTrimEnd(w.newEnd);
    screen->okButtonClickHandler(nullptr);
    // The indicator runs and the OK event is pending whether or not the trim is going to be
    // applied.
    EXPECT_TRUE(screen->indicatorView()->isAnimating());
    EXPECT_TRUE(screen->needDispatchOKEvent());
    screen.reset();
    EXPECT_EQ(edits, std::vector<bool>{w.applied});
    const auto trims = host->calls().commandsStartingWith("recording.trimFromTime");
    EXPECT_EQ(trims, w.applied ? std::vector<std::string>{w.trim} : std::vector<std::string>{});
}

// Whole seconds are compared, not distances: 2.3 to 2.9 stays in second 2 and is dropped, while 30
// to 29.4, an equal move of 0.6, falls to second 29 and is applied. The applied command carries
// the exact values, not the truncated ones.
INSTANTIATE_TEST_SUITE_P(
    Playback, PlaybackOK,
    ::testing::Values(WholeSecond{"SameSecond", 2.3, 30, 2.9, 30, false, ""},
                      WholeSecond{"NextSecond", 2.3, 30, 3.1, 30, true, "recording.trimFromTime(3.1, 30)"},
                      WholeSecond{"EndBelow", 0, 30, 0, 29.4, true, "recording.trimFromTime(0, 29.4)"},
                      WholeSecond{"Unchanged", 2.5, 10, 2.5, 10, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, BackLeavesTheTrimAndDisposesThePlayer) {
    auto screen = openReady(30);
    screen->setNewTrimStart(5);
    screen->setNewTrimEnd(20);
    screen->topBar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Checked while the screen is still held, so the player is disposed by the button and not by
    // the screen's destruction.
    EXPECT_TRUE(player->isDisposed());
    screen.reset();
    host->advance(1);
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_FALSE(clip->hasTrim());
    EXPECT_EQ(host->calls().commandsStartingWith("recording.trimFromTime").size(), 0u);
}

TEST_F(ScreenTest, PlaybackStateReportsDriveButtonAndPanel) {
    auto screen = openReady(30);
    // Playing comes twice so that the button is seen to turn on again after a pause. The panel is
    // checked only while playing.
    for (QMVVideoPlayerState s : {QMVVideoPlayerStatePlaying, QMVVideoPlayerStatePaused, QMVVideoPlayerStatePlaying,
                                  QMVVideoPlayerStateStopped}) {
        player->changesState(s);
        const bool playing = s == QMVVideoPlayerStatePlaying;
        EXPECT_EQ(screen->playButton()->isSelected(), playing);
        if (playing) {
            EXPECT_TRUE(screen->controlPanelHidden());
        }
    }
    player->changesState(QMVVideoPlayerStateUnknown);  // no change for other states
    EXPECT_FALSE(screen->playButton()->isSelected());
    // Still hidden since the last playing report: neither the stopped report nor this unknown one
    // brings the panel back. In these tests it returns when the trim end is reached.
    EXPECT_TRUE(screen->controlPanelHidden());
}

}  // namespace
