// The commentary workflow's branches: device checks, sheets, the audio-session category, the
// recorders' failures, the commentary view's place, playback along with the clip, deletion,
// and a screen that goes while a commentary is under way.
#include "tests/editor/CommentaryFixture.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/AccessibilityTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using editortest::CommentaryTest;
using testhost::Input;
using testhost::TestHost;
using HXE = HXEVideoEditorViewController;

namespace {

// --- device checks and sheets ------------------------------------------------------------------

struct Missing {
    const char* name;
    HXECommentType button;
    void (TestHost::*lacks)();
    const char* message;
};
class CommentaryMissingDevice : public CommentaryTest, public ::testing::WithParamInterface<Missing> {};

// Only the alert: no sheet, no commentary, the audio session untouched.
TEST_P(CommentaryMissingDevice, OnlyTheAlert) {
    const Missing m = GetParam();
    openEditor();
    ((*host).*m.lacks)();
    ASSERT_TRUE(tapCommentButton(m.button));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{m.message});
    EXPECT_EQ(ui::AlertView::visibleAlertViews()[0]->title(), "TEXT_ALERT_TITLE");
    EXPECT_EQ(ui::AlertView::visibleAlertViews()[0]->buttonTitleAtIndex(0), "BUTTON_KNOWN");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(host->calls().commandsStartingWith("recording.").size(), 0u);
    EXPECT_EQ(session().category(), av::AVAudioSessionCategorySoloAmbient);
    EXPECT_FALSE(screen->savedAudioSessionCategory());
    EXPECT_FALSE(screen->hasEditVideo());
}

INSTANTIATE_TEST_SUITE_P(
    Commentary, CommentaryMissingDevice,
    ::testing::Values(Missing{"NoMicrophone", HXECommentTypeAudio, &TestHost::noMicrophone, "TEXT_MSG_NO_INPUT_DEVICE"},
                      Missing{"NoFrontCamera", HXECommentTypeVideo, &TestHost::noFrontCamera,
                              "TEXT_MSG_NO_FRONT_CAMERA"}),
    [](const auto& info) { return std::string(info.param.name); });

// The other device's absence does not matter: a voice commentary needs no camera and a face
// commentary passes the same headset check as a voice one.
TEST_F(CommentaryTest, EachButtonAsksOnlyForItsOwnDevice) {
    openEditor();
    host->noFrontCamera();
    ASSERT_TRUE(tapCommentButton(HXECommentTypeAudio));
    EXPECT_TRUE(alertMessages().empty());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(screen->willAddCommentType(), HXECommentTypeAudio);
}

struct Sheet100 {
    const char* name;
    int press;
    bool begins;
};
class CommentaryNoHeadset : public CommentaryTest, public ::testing::WithParamInterface<Sheet100> {};

// Without a headset the sheet asks; the session is in play-and-record either way.
TEST_P(CommentaryNoHeadset, SheetAsks) {
    const Sheet100 c = GetParam();
    openEditor();
    ASSERT_TRUE(tapCommentButton(HXECommentTypeAudio));
    auto s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag(), 100);
    EXPECT_EQ(s->title(), "TEXT_MSG_USE_HEADSET_WITH_MICROPHONE");
    EXPECT_EQ(s->numberOfButtons(), 2);
    EXPECT_EQ(s->buttonTitleAtIndex(0), "BUTOTN_RECORD_ANYWAY");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "BUTTON_CANEL");
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(session().isActive());
    EXPECT_EQ(screen->savedAudioSessionCategory(), std::string(av::AVAudioSessionCategorySoloAmbient));

    ASSERT_TRUE(pressSheetButton(c.press));
    EXPECT_EQ(host->calls().has("recording.setComment(2, " + tmp("comment.caf") + ")"), c.begins);
    EXPECT_EQ(screen->hasEditVideo(), c.begins);
    EXPECT_EQ(screen->view()->isUserInteractionEnabled(), !c.begins);
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryPlayAndRecord);
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryNoHeadset,
                         ::testing::Values(Sheet100{"RecordAnyway", 0, true}, Sheet100{"Cancel", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class CommentaryHeadset : public CommentaryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommentaryHeadset, NoSheet) {
    openEditor();
    host->headsetPlugged(GetParam());
    ASSERT_TRUE(tapCommentButton(HXECommentTypeVideo));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(clip->commentType(), HXECommentTypeVideo);
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryHeadset,
                         ::testing::Values("AudioRouteHeadphonesAndMicrophone", "AudioRouteHeadsetInOut"));

// A first attempt cancelled at the sheet leaves the session in play-and-record; the second saves
// nothing, and the end of its recording restores the category saved by the first.
TEST_F(CommentaryTest, CategorySavedByACancelledAttemptReturnsAtTheNextEnd) {
    openEditor();
    session().setCategory(std::string(av::AVAudioSessionCategoryAmbient));
    ASSERT_TRUE(tapCommentButton(HXECommentTypeAudio));
    ASSERT_TRUE(pressSheetButton(1));
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryPlayAndRecord);

    beginWithHeadset(HXECommentTypeAudio);
    EXPECT_EQ(screen->savedAudioSessionCategory(), std::string(av::AVAudioSessionCategoryAmbient));
    ASSERT_TRUE(waitForCountdown());
    host->advance(3);
    ASSERT_TRUE(screen->hasRecordComment());
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryPlayAndRecord);
    mainPlayer().playsTo(30);
    EXPECT_EQ(session().category(), av::AVAudioSessionCategoryAmbient);
    EXPECT_FALSE(screen->savedAudioSessionCategory());
}

// What a screen reader reads through a voice commentary (texts are their keys here): during the
// countdown the panel alone, as one element; while recording the commentary with its state,
// and the play button, which a finger could not press then, does nothing.
TEST_F(CommentaryTest, TheReaderHearsTheCountdownAsOneAndTheRecordingsState) {
    openEditor();
    beginWithHeadset(HXECommentTypeAudio);
    ASSERT_TRUE(waitForCountdown());
    auto tree = ui::AccessibilityTree::ofScreen();
    std::vector<std::string> labels;
    for (const auto& e : tree.elements()) labels.push_back(e.label);
    EXPECT_EQ(labels, std::vector<std::string>{"TEXT_RECORD_READY_IN"}) << tree.description();
    EXPECT_EQ(tree.elements().at(0).value, "ACCESSIBILITY_SECONDS");  // "%d seconds" in a real table

    host->advance(3);
    ASSERT_TRUE(screen->hasRecordComment());
    tree = ui::AccessibilityTree::ofScreen();
    const auto* comment = tree.find("ACCESSIBILITY_COMMENT_AUDIO");
    ASSERT_NE(comment, nullptr) << tree.description();
    EXPECT_EQ(comment->value, "ACCESSIBILITY_RECORDING");
    const auto* play = tree.find("ACCESSIBILITY_PLAY");
    ASSERT_NE(play, nullptr) << "reachable while the clip plays: " << tree.description();
    EXPECT_FALSE(play->activate());
    EXPECT_TRUE(screen->hasRecordComment());

    mainPlayer().playsTo(30);
    ASSERT_FALSE(screen->hasRecordComment());
    tree = ui::AccessibilityTree::ofScreen();
    ASSERT_NE(tree.find("ACCESSIBILITY_COMMENT_AUDIO"), nullptr) << tree.description();
    EXPECT_EQ(tree.find("ACCESSIBILITY_COMMENT_AUDIO")->value, "ACCESSIBILITY_RECORDED");
}

struct Sheet101 {
    const char* name;
    int press;
    bool replaces;
};
class CommentaryExisting : public CommentaryTest, public ::testing::WithParamInterface<Sheet101> {};

// A commentary file on disk: sheet 101 asks; deleting drops the old commentary, then the new one
// begins; cancelling keeps the old one.
TEST_P(CommentaryExisting, SheetAsksBeforeReplacing) {
    const Sheet101 c = GetParam();
    openWithVoiceFile();
    host->calls().clear();

    beginWithHeadset(HXECommentTypeVideo);
    auto s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag(), 101);
    EXPECT_EQ(s->title(), "TEXT_MSG_DELETE_PREV_COMMENT");
    EXPECT_EQ(s->buttonTitleAtIndex(0), "BUTOTN_DELETE");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "BUTTON_CANEL");
    ASSERT_TRUE(pressSheetButton(c.press));
    if (c.replaces) {
        EXPECT_TRUE(host->calls().inOrder(
            {"recording.removeComment", "recording.setComment(1, " + tmp("comment.mp4") + ")"}));
    } else {
        EXPECT_TRUE(host->calls().commandsStartingWith("recording.").empty());
        EXPECT_EQ(clip->commentType(), HXECommentTypeAudio);
        EXPECT_NE(screen->commentView(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryExisting,
                         ::testing::Values(Sheet101{"Delete", 0, true}, Sheet101{"Cancel", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A voice commentary playing along when a face commentary replaces it stops at once: it would
// otherwise go on sounding through the new recording.
TEST_F(CommentaryTest, ReplacedCommentaryStopsPlaying) {
    openWithVoiceFile();
    screen->playButtonClickHander(nullptr);
    auto voice = screen->audioPlayer();
    ASSERT_TRUE(voice->isPlaying());
    beginWithHeadset(HXECommentTypeVideo);
    ASSERT_TRUE(pressSheetButton(0));  // sheet 101: delete the old one
    EXPECT_FALSE(voice->isPlaying());
}

// --- beginning, recorder failures --------------------------------------------------------------

struct Begin {
    const char* name;
    HXECommentType type;
    const char* file;
    const char* loading;
};
class CommentaryBegins : public CommentaryTest, public ::testing::WithParamInterface<Begin> {};

// From the moment it begins the recording reports the type and the file in the temporary
// folder; the screen stops taking touches and the clip waits at the trim start under the tips
// panel. The recorder is made for that path on the one "CommentQueue".
TEST_P(CommentaryBegins, TypePathTouchesAndPanel) {
    const Begin b = GetParam();
    openEditor();
    timeline(*screen).setStartValue(0.1);
    host->calls().clear();
    beginWithHeadset(b.type);
    EXPECT_EQ(clip->commentType(), b.type);
    EXPECT_EQ(clip->commentPath(), tmp(b.file));
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    EXPECT_TRUE(host->calls().inOrder({"player.pause", "player.seek(3)"}));
    EXPECT_EQ(screen->tipsPanel()->textLabel()->text(), b.loading);
    EXPECT_TRUE(screen->tipsPanel()->loadingView()->isAnimating());
    EXPECT_EQ(screen->tipsPanel()->superview(), screen->view().get());
    EXPECT_FALSE(screen->tipsPanel()->isUserInteractionEnabled());
    EXPECT_TRUE(screen->hasEditVideo());
    auto queue = screen->commentQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->label(), "CommentQueue");

    ASSERT_TRUE(waitForCountdown());
    EXPECT_EQ(screen->tipsPanel()->textLabel()->text(), "TEXT_RECORD_READY_IN");
    const std::string made = b.type == HXECommentTypeAudio ? "HXE_AudioRecorder.initWithPath(" : "HXE_VideoRecorder.initWithPath(";
    EXPECT_TRUE(host->calls().has(made + tmp(b.file) + ")"));
    if (b.type == HXECommentTypeVideo) {
        EXPECT_TRUE(host->lastVideoRecorder()->isCapturing()) << "the camera starts before the countdown";
        EXPECT_EQ(host->lastVideoRecorder()->orientation(), screen->interfaceOrientation());
    } else {
        EXPECT_TRUE(host->lastAudioRecorder()->isMetering()) << "the meter follows from the countdown on";
    }

    // A second commentary uses the same queue.
    host->advance(3);
    mainPlayer().playsTo(30);
    beginWithHeadset(b.type);
    EXPECT_EQ(clip->commentType(), b.type);
    EXPECT_EQ(screen->commentQueue(), queue);
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryBegins,
                         ::testing::Values(Begin{"Voice", HXECommentTypeAudio, "comment.caf", "TEXT_INIT_AUDIO"},
                                           Begin{"Face", HXECommentTypeVideo, "comment.mp4", "TEXT_INIT_VIDEO"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A microphone recorder that cannot be made: the alert, touches back and the panel away at once,
// then the countdown still runs and the start fails again with a second alert.
TEST_F(CommentaryTest, VoiceRecorderThatCannotBeMadeAlertsTwice) {
    openEditor();
    host->microphone(TestHost::Recorder::CannotBeCreated);
    beginWithHeadset(HXECommentTypeAudio);
    ASSERT_TRUE(waitForCountdown());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"TEXT_MSG_ADD_COMMENT_FAIL"});
    EXPECT_EQ(clip->commentType(), HXECommentTypeNone);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_EQ(screen->tipsPanel()->superview(), nullptr);
    EXPECT_EQ(screen->commentView(), nullptr);
    // The alert was asked for before the countdown's text.
    const auto all = host->calls().all();
    const auto at = [&](const std::string& t) { return std::find(all.begin(), all.end(), t) - all.begin(); };
    EXPECT_LT(at("context.localizedStringWithName(TEXT_MSG_ADD_COMMENT_FAIL)"),
              at("context.localizedStringWithName(TEXT_RECORD_READY_IN)"));

    closeAlerts();
    host->advance(3);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"TEXT_MSG_ADD_COMMENT_FAIL"});
    EXPECT_EQ(host->calls().count("recording.removeComment"), 2);
    EXPECT_FALSE(screen->hasRecordComment());
    EXPECT_NE(mainPlayer().state(), QMVVideoPlayerStatePlaying);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
}

// A camera recorder that cannot be made: one alert, then the clip plays through once with
// nothing recorded, and the trim end clears the state.
TEST_F(CommentaryTest, FaceRecorderThatCannotBeMadeAlertsOnceThenPlaysThrough) {
    openEditor();
    host->camera(TestHost::Recorder::CannotBeCreated);
    beginWithHeadset(HXECommentTypeVideo);
    ASSERT_TRUE(waitForCountdown());
    EXPECT_EQ(alertMessages().size(), 1u);
    closeAlerts();
    host->advance(3);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_TRUE(screen->hasRecordComment());
    EXPECT_EQ(mainPlayer().state(), QMVVideoPlayerStatePlaying);
    EXPECT_EQ(screen->commentView(), nullptr);
    mainPlayer().playsTo(30);
    EXPECT_FALSE(screen->hasRecordComment());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_EQ(host->calls().commandsStartingWith("videoRecorder.").size(), 0u);
}

// A microphone that does not start: the alert, the commentary dropped, its view off the screen,
// touches back; the saved category waits for a later recording's end.
TEST_F(CommentaryTest, VoiceRecorderThatDoesNotStart) {
    openEditor();
    host->microphone(TestHost::Recorder::CannotStart);
    beginWithHeadset(HXECommentTypeAudio);
    ASSERT_TRUE(waitForCountdown());
    auto view = screen->commentView();
    ASSERT_NE(view, nullptr);
    host->advance(3);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"TEXT_MSG_ADD_COMMENT_FAIL"});
    EXPECT_EQ(clip->commentType(), HXECommentTypeNone);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_FALSE(view->recording());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(screen->hasRecordComment());
    EXPECT_TRUE(screen->savedAudioSessionCategory());
}

// A recorder that starts and stops but leaves no file (a camera that gave no picture, a
// microphone that heard nothing): at the end the commentary is dropped, its view goes, and the
// failure alert shows; the recording names no commentary that is not there.
TEST_F(CommentaryTest, ARecorderThatLeftNothingDropsTheCommentaryWithTheAlert) {
    for (const HXECommentType type : {HXECommentTypeVideo, HXECommentTypeAudio}) {
        SCOPED_TRACE(type == HXECommentTypeVideo ? "face" : "voice");
        openEditor();
        if (type == HXECommentTypeVideo) host->camera(TestHost::Recorder::RecordsNothing);
        else host->microphone(TestHost::Recorder::RecordsNothing);
        beginWithHeadset(type);
        ASSERT_TRUE(waitForCountdown());
        host->advance(3);
        ASSERT_TRUE(screen->hasRecordComment());
        auto view = screen->commentView();
        ASSERT_NE(view, nullptr);
        mainPlayer().playsTo(30);
        host->advance(0.1);
        EXPECT_FALSE(screen->hasRecordComment());
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"TEXT_MSG_ADD_COMMENT_FAIL"});
        EXPECT_EQ(clip->commentType(), HXECommentTypeNone);
        EXPECT_EQ(view->superview(), nullptr);
        EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
        closeAlerts();
    }
}

// --- the commentary view -----------------------------------------------------------------------

struct Place {
    const char* name;
    bool portrait;
    ui::Rect visible, hidden;
};
class CommentaryPlace : public CommentaryTest, public ::testing::WithParamInterface<Place> {};

// 5 points from the tool bar while the bars show, 5 from the screen's edge while they are
// hidden: when the view is made in either state, and when the panel toggles.
TEST_P(CommentaryPlace, BesideTheToolBarOrInTheCorner) {
    const Place p = GetParam();
    openEditor(p.portrait);
    screen->setupCommentViewWithType(HXECommentTypeAudio);
    EXPECT_EQ(screen->commentView()->frame(), p.visible);
    screen->showControlPanel(false);
    EXPECT_EQ(screen->commentView()->frame(), p.hidden);
    screen->setupCommentViewWithType(HXECommentTypeVideo);
    EXPECT_EQ(screen->commentView()->frame(), p.hidden);
    EXPECT_EQ(screen->commentView()->interfaceOrientation(), screen->interfaceOrientation());
    screen->showControlPanel(true);
    EXPECT_EQ(screen->commentView()->frame(), p.visible);
    EXPECT_EQ(screen->commentView()->superview(), screen->view().get());
}

INSTANTIATE_TEST_SUITE_P(
    Commentary, CommentaryPlace,
    ::testing::Values(Place{"Portrait", true, {225, 407, 90, 90}, {225, 473, 90, 90}},
                      Place{"Landscape", false, {407, 225, 90, 90}, {473, 225, 90, 90}}),
    [](const auto& info) { return std::string(info.param.name); });

// A rotation moves the view by the rule of the new orientation and gives it that orientation.
TEST_F(CommentaryTest, RotationCarriesTheCommentaryView) {
    openEditor();
    screen->setupCommentViewWithType(HXECommentTypeVideo);
    auto& app = ui::Application::sharedApplication();
    app.rotateToInterfaceOrientation(ui::InterfaceOrientationPortrait);
    host->advance(1);
    EXPECT_EQ(screen->commentView()->frame(), ui::Rect(225, 407, 90, 90));
    EXPECT_EQ(screen->commentView()->interfaceOrientation(), ui::InterfaceOrientationPortrait);
    screen->showControlPanel(false);
    app.rotateToInterfaceOrientation(ui::InterfaceOrientationLandscapeRight);
    host->advance(1);
    EXPECT_EQ(screen->commentView()->frame(), ui::Rect(473, 225, 90, 90));
    EXPECT_EQ(screen->commentView()->interfaceOrientation(), ui::InterfaceOrientationLandscapeRight);
}

// A new view replaces the old one, whose player is let go; another type leaves none.
TEST_F(CommentaryTest, NewCommentaryViewReplacesTheOld) {
    openEditor();
    screen->setupCommentViewWithType(HXECommentTypeVideo);
    auto first = screen->commentView();
    auto firstPlayer = std::static_pointer_cast<testhost::ScriptedPlayer>(first->player());
    screen->setupCommentViewWithType(HXECommentTypeAudio);
    EXPECT_TRUE(firstPlayer->isDisposed());
    EXPECT_EQ(first->superview(), nullptr);
    ASSERT_NE(screen->commentView(), first);
    auto second = screen->commentView();
    screen->setupCommentViewWithType(HXECommentTypeNone);
    EXPECT_EQ(screen->commentView(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
}

// --- an existing commentary --------------------------------------------------------------------

// Opening a recording with a face commentary shows it, not recording, with its player on the file.
TEST_F(CommentaryTest, OpeningShowsAFaceCommentary) {
    openWithComment(HXECommentTypeVideo, "/tmp/face.mp4");
    auto view = screen->commentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->commentType(), HXECommentTypeVideo);
    EXPECT_FALSE(view->recording());
    EXPECT_FALSE(view->closeButton()->isHidden());
    ASSERT_NE(view->player(), nullptr);
    EXPECT_EQ(view->player()->url(), fnd::Url::fileURLWithPath("/tmp/face.mp4"));
    EXPECT_FALSE(view->player()->isHidden());
    EXPECT_EQ(screen->audioPlayer(), nullptr);
}

TEST_F(CommentaryTest, OpeningShowsAVoiceCommentary) {
    host->audioPlayersSilentFor(30);
    openWithComment(HXECommentTypeAudio, "/tmp/voice.caf");
    auto view = screen->commentView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->commentType(), HXECommentTypeAudio);
    EXPECT_FALSE(view->recording());
    EXPECT_EQ(view->displayLink(), nullptr);
    EXPECT_NE(screen->audioPlayer(), nullptr);
}

// A face commentary follows the clip: paused, resumed where it stood, moved by a drag of the
// play head, restarted once per play-through.
TEST_F(CommentaryTest, FaceCommentaryFollowsTheClip) {
    openWithComment(HXECommentTypeVideo, "/tmp/face.mp4", 20);
    player->becomesReady(20);
    auto face = std::static_pointer_cast<testhost::ScriptedPlayer>(screen->commentView()->player());

    screen->playButtonClickHander(nullptr);
    EXPECT_EQ(face->state(), QMVVideoPlayerStatePlaying) << "resumed where it stands";
    EXPECT_EQ(player->volume(), 1.0f);
    player->pause();
    player->reportsState();
    EXPECT_NE(face->state(), QMVVideoPlayerStatePlaying);

    auto& line = timeline(*screen);
    line.setStartValue(0.1);
    line.setPlayedValue(0.4);
    screen->progressViewThumbEndDrag(&line);
    EXPECT_EQ(face->calls().commandsStartingWith("player.seek"), std::vector<std::string>{"player.seek(6)"});
    ASSERT_TRUE(face->completeSeek());

    player->playsTo(20);
    screen->playButtonClickHander(nullptr);
    while (player->completeSeek()) {
    }
    screen->playComment(0);  // a second call in the same play-through does nothing
    EXPECT_EQ(face->pendingSeeks(), 1u);
    ASSERT_TRUE(face->completeSeek());
    EXPECT_EQ(face->calls().commandsStartingWith("player.seek").back(), "player.seek(0)");
    EXPECT_EQ(face->state(), QMVVideoPlayerStatePlaying);
}

// A voice commentary: the clip at half volume on the resume path too, even when the commentary's
// file cannot be played; playComment twice starts it once.
TEST_F(CommentaryTest, VoiceCommentaryHalvesTheClipAndStartsOnce) {
    openWithComment(HXECommentTypeAudio, "/tmp/missing-voice.caf", 20);
    ASSERT_EQ(screen->audioPlayer(), nullptr);
    player->becomesReady(20);
    screen->playButtonClickHander(nullptr);
    EXPECT_EQ(player->volume(), 0.5f);

    host->audioPlayersSilentFor(20);
    screen->setupAudioPlayerWithURL(fnd::Url::fileURLWithPath("/tmp/voice.caf"));
    host->calls().clear();
    screen->playComment(0);
    screen->playComment(0);
    EXPECT_EQ(host->calls().count("HXE_play"), 1);
}

struct Sheet102 {
    const char* name;
    int press;
    bool deletes;
};
class CommentaryDelete : public CommentaryTest, public ::testing::WithParamInterface<Sheet102> {};

TEST_P(CommentaryDelete, CloseButtonAsks) {
    const Sheet102 c = GetParam();
    host->audioPlayersSilentFor(30);
    openWithComment(HXECommentTypeAudio, "/tmp/voice.caf");
    auto view = screen->commentView();
    ASSERT_TRUE(Input::tapView(*view->closeButton()));
    auto s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag(), 102);
    EXPECT_EQ(s->title(), "TEXT_MSG_DELETE_COMMENT");
    EXPECT_EQ(s->buttonTitleAtIndex(0), "BUTOTN_DELETE");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "BUTTON_CANEL");
    ASSERT_TRUE(pressSheetButton(c.press));
    EXPECT_EQ(screen->hasEditVideo(), c.deletes);
    EXPECT_EQ(screen->commentView() == nullptr, c.deletes);
    EXPECT_EQ(view->superview() == nullptr, c.deletes);
    EXPECT_EQ(screen->audioPlayer() == nullptr, c.deletes);
    EXPECT_EQ(clip->commentType(), c.deletes ? HXECommentTypeNone : HXECommentTypeAudio);
}

INSTANTIATE_TEST_SUITE_P(Commentary, CommentaryDelete,
                         ::testing::Values(Sheet102{"Delete", 0, true}, Sheet102{"Cancel", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The failure alert may be asked for from any thread; it shows on the main thread, then the
// screen takes touches again and the panel goes.
TEST_F(CommentaryTest, FailureAlertFromAnotherThread) {
    openEditor();
    beginWithHeadset(HXECommentTypeAudio);
    ASSERT_TRUE(waitForCountdown());
    screen->view()->setUserInteractionEnabled(false);
    std::thread([s = std::weak_ptr<HXE>(screen)] { HXE::popupAddCommentFailAlert(s); }).join();
    EXPECT_TRUE(alertMessages().empty());
    host->runPending();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"TEXT_MSG_ADD_COMMENT_FAIL"});
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_EQ(screen->tipsPanel()->superview(), nullptr);
}

// The share page gets the title initialisers' title, user data and close callback, page 0.
TEST_F(CommentaryTest, ShareViewOpensTheSocialPageWithTheTitle) {
    auto data = std::make_shared<int>(7);
    int closed = 0;
    auto titled = HXE::initWithRecording(host->recording(), "My run", data, [&] { ++closed; });
    titled->openShareView();
    EXPECT_EQ(host->social().openings(), 0) << "no social component, no page";
    host->socialComponentPresent();
    titled->openShareView();
    ASSERT_EQ(host->social().openings(), 1);
    EXPECT_EQ(host->social().lastOpening()->title, std::optional<std::string>("My run"));
    EXPECT_EQ(host->social().lastOpening()->userData, data);
    EXPECT_EQ(host->social().lastOpening()->pageType, 0);
    ASSERT_TRUE(host->social().close());
    EXPECT_EQ(closed, 1);
}

// --- a screen that goes mid-way ----------------------------------------------------------------

enum class Stage { RecorderInFlight, Countdown, Recording };
struct Gone {
    const char* name;
    HXECommentType type;
    Stage stage;
};
class CommentaryScreenGoes : public CommentaryTest, public ::testing::WithParamInterface<Gone> {};

// The screen is destroyed at once, nothing reaches it afterwards (no start, no alert), and a
// recording under way is closed with the camera released and the category restored.
TEST_P(CommentaryScreenGoes, CleanlyWithNoLateCallback) {
    const Gone g = GetParam();
    clip = host->recording();
    clip->lasting(30);
    auto own = HXE::initWithRecording(clip, {}, {});
    own->view();
    player = host->lastPlayer();
    player->becomesReady(30);
    session().setCategory(std::string(av::AVAudioSessionCategoryAmbient));
    host->headsetPlugged();
    (g.type == HXECommentTypeAudio ? own->audioCommentButtonClickHandler(nullptr)
                                   : own->videoCommentButtonClickHandler(nullptr));
    if (g.stage != Stage::RecorderInFlight) {
        ASSERT_TRUE(host->runUntil([&] { return own->tipsPanel()->isCounting(); }));
        if (g.stage == Stage::Recording) host->advance(3);
    }
    std::weak_ptr<HXE> weak = own;
    std::weak_ptr<HXE_VideoEditorTipsPanel> panel = own->tipsPanel();
    std::weak_ptr<HXE_VideoEditorCommentView> view = own->commentView();
    host->calls().clear();
    own.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(panel.expired());
    EXPECT_TRUE(view.expired());
    host->advance(5);
    host->runPending();
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_FALSE(host->calls().has("audioRecorder.start"));
    EXPECT_FALSE(host->calls().has("videoRecorder.record"));
    if (g.stage == Stage::Recording) {
        EXPECT_EQ(session().category(), av::AVAudioSessionCategoryAmbient);
        EXPECT_TRUE(host->calls().has(g.type == HXECommentTypeAudio ? "audioRecorder.stop" : "videoRecorder.stop"));
    }
    if (g.type == HXECommentTypeVideo && g.stage != Stage::RecorderInFlight) {
        EXPECT_TRUE(host->calls().has("videoRecorder.stopCapture"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commentary, CommentaryScreenGoes,
    ::testing::Values(Gone{"VoiceRecorderInFlight", HXECommentTypeAudio, Stage::RecorderInFlight},
                      Gone{"FaceRecorderInFlight", HXECommentTypeVideo, Stage::RecorderInFlight},
                      Gone{"VoiceCountdown", HXECommentTypeAudio, Stage::Countdown},
                      Gone{"FaceCountdown", HXECommentTypeVideo, Stage::Countdown},
                      Gone{"VoiceRecording", HXECommentTypeAudio, Stage::Recording},
                      Gone{"FaceRecording", HXECommentTypeVideo, Stage::Recording}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
