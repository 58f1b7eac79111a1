// The editor over the reference host, recording for real: a voice commentary from the virtual
// microphone through the tool-bar button and the headset sheet, ended by the clip reaching its
// trim end, then played along with the clip and shown in the file the recorder wrote.
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_ToolbarButtonItem.h"
#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HovrexEdit.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sdk/capture/CaptureConfig.h"
#include "programs/demo/game/SampleVoice.h"
#include "sdk/player/VideoPlayer.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/support/Input.h"

#include <sndfile.h>

#include <cmath>

using sdktest::HostTest;
using testhost::Input;

namespace {

class CommentaryOverHost : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const std::string dir = scratch("commentary");
        voice = dir + "/voice.wav";
        ASSERT_TRUE(demo::SampleVoice::make(voice, 10));
        sdk::CaptureConfig c;
        c.microphone = sdk::CaptureConfig::Microphone::File;
        c.microphoneFile = voice;
        host->setCaptureConfig(c);
        store = sdk::RecordingStore::initWithDirectory(dir + "/store");
        rec = store->recordingForClip(clip(8));
        ASSERT_NE(rec, nullptr);
        HovrexEdit::editRecording(rec, [this](int r) { result = r; });
        advance(1.0);
        editor = sdktest::shownEditor();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        if (editor && result < 0 && editor->topBar()) Input::tapView(*editor->topBar()->backButton());
        editor.reset();
        advance(2);
        HostTest::TearDown();
    }
    static std::shared_ptr<ui::ActionSheet> sheet() {
        auto s = ui::ActionSheet::visibleActionSheets();
        return s.empty() ? nullptr : s.back();
    }

    std::string voice;
    std::shared_ptr<sdk::RecordingStore> store;
    std::shared_ptr<sdk::Recording> rec;
    std::shared_ptr<HXEVideoEditorViewController> editor;
    int result = -1;
};

TEST_F(CommentaryOverHost, RecordsEndsAndReplaysAVoiceCommentary) {
    // The trim runs from 2 s to 6 s of the 8 s clip.
    auto& strip = *editor->topBar()->editProgressView();
    strip.setStartValue(0.25);
    strip.setEndValue(0.75);

    ASSERT_TRUE(Input::tapView(*editor->toolBar()->audioCommentButton()));
    ASSERT_TRUE(ui::AlertView::visibleAlertViews().empty()) << "the host has a microphone";
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->tag(), 100) << "no headset is configured";
    advance(1);
    ASSERT_TRUE(Input::tapView(*sheet()->buttonAtIndex(0)));
    // The recorder writes beside the recording's sidecar, never into a folder others share.
    std::string path = rec->sidecarPath();
    path.replace(path.size() - 5, 5, ".comment.caf");
    EXPECT_EQ(rec->commentType(), HXECommentTypeAudio);
    EXPECT_EQ(rec->commentPath(), path);

    // The recorder comes from the commentary queue, then the three-second countdown.
    ASSERT_TRUE(runUntil([&] { return editor->commentView() != nullptr; }));
    advance(3.2);
    ASSERT_TRUE(editor->hasRecordComment());
    auto view = editor->commentView();
    ASSERT_TRUE(view->recording());
    // The meter follows what the microphone hears.
    float loudest = 0;
    for (int i = 0; i < 30; ++i) {
        advance(0.05);
        loudest = std::max(loudest, view->audioRecorder()->level());
    }
    EXPECT_GT(loudest, 0.5f);

    // The clip plays to the trim end, where the recording stops and its file is whole.
    for (int i = 0; i < 200 && editor->hasRecordComment(); ++i) advance(0.05);
    EXPECT_FALSE(editor->hasRecordComment());
    EXPECT_FALSE(view->recording());
    ASSERT_TRUE(fnd::FileManager::defaultManager().fileExistsAtPath(path));
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    const double seconds = double(info.frames) / info.samplerate;
    // From the end of the countdown to the trim end: about the trim's 4 s less what the test
    // advanced before the first frame was due.
    EXPECT_NEAR(seconds, 4.0, 0.35);
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    double energy = 0;
    for (float s : samples) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / double(samples.size())), 0.05) << "the voice is in the file";

    // Play again: the clip restarts at the trim start and the commentary plays along from 0.
    ASSERT_NE(editor->audioPlayer(), nullptr);
    advance(0.5);
    ASSERT_TRUE(Input::tapView(*editor->playButton()));
    advance(1.0);
    auto player = std::dynamic_pointer_cast<sdk::VideoPlayer>(editor->player());
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->currentTime(), 3.0, 0.3);
    EXPECT_TRUE(editor->audioPlayer()->isPlaying());
    EXPECT_NEAR(editor->audioPlayer()->currentTime(), 1.0, 0.3);

    // OK keeps it: the recording names the file. While the clip plays the bars are hidden, so
    // the first tap brings them back.
    ASSERT_TRUE(Input::tapView(*editor->view()));
    advance(0.5);
    ASSERT_TRUE(Input::tapView(*editor->toolBar()->okButton()));
    advance(1.5);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rec->commentType(), HXECommentTypeAudio);
    EXPECT_EQ(rec->commentPath(), path);
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(fnd::temporaryDirectory() + "comment.caf"));
}

}  // namespace
