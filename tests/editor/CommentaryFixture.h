#pragma once
#include "platform/foundation/FileManager.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/support/Input.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

// The editor open on a ready 30 s clip, for the commentary. The test host's texts are their keys,
// so alerts and sheets are checked by key.
class CommentaryTest : public ScreenTest {
protected:
    void TearDown() override {
        screen.reset();
        ScreenTest::TearDown();
    }

    void openEditor(bool portrait = false) {
        screen = openReady(30, portrait);
        ASSERT_NE(screen, nullptr);
        while (player->completeSeek()) {
        }
    }

    // The editor on a clip that already has a commentary; `player` is the clip's player, not yet
    // ready.
    void openWithComment(HXECommentType type, const std::string& path, double seconds = 30) {
        clip = host->recording();
        clip->lasting(seconds).withComment(type, path);
        screen = open(clip);
        ASSERT_NE(screen, nullptr);
        player = std::static_pointer_cast<testhost::ScriptedPlayer>(screen->player());
    }
    // The same with a voice commentary whose file is on disk.
    void openWithVoiceFile() {
        std::ofstream(tmp("comment.caf")) << "voice";
        host->audioPlayersSilentFor(30);
        openWithComment(HXECommentTypeAudio, tmp("comment.caf"));
        player->becomesReady(30);
    }

    // The screen's main player (the commentary view's player is made later, so lastPlayer() is
    // not it once a video commentary shows).
    testhost::ScriptedPlayer& mainPlayer() { return static_cast<testhost::ScriptedPlayer&>(*screen->player()); }

    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (auto& a : ui::AlertView::visibleAlertViews()) out.push_back(a->message());
        return out;
    }
    static void closeAlerts() {
        for (auto& a : ui::AlertView::visibleAlertViews()) a->dismissWithClickedButtonIndex(0, false);
    }
    static std::shared_ptr<ui::ActionSheet> sheet() {
        auto sheets = ui::ActionSheet::visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    // Presses a button of the sheet on screen with a finger; false when there is none.
    bool pressSheetButton(int index) {
        auto s = sheet();
        if (!s) return false;
        host->advance(1);  // the sheet has risen
        auto button = s->buttonAtIndex(index);
        return button && testhost::Input::tapView(*button);
    }

    // Until the recorder made on the commentary queue has reached the screen and the countdown
    // runs (bounded wait for the queue's worker).
    bool waitForCountdown() {
        return host->runUntil([&] { return screen->tipsPanel() && screen->tipsPanel()->isCounting(); });
    }

    // Tool-bar button through a finger, with a headset so that no sheet asks.
    void beginWithHeadset(HXECommentType type) {
        host->headsetPlugged();
        tapCommentButton(type);
    }
    bool tapCommentButton(HXECommentType type) {
        const auto& bar = *screen->toolBar();
        return testhost::Input::tapView(type == HXECommentTypeVideo ? *bar.videoCommentButton()
                                                                     : *bar.audioCommentButton());
    }

    static av::AudioSession& session() { return av::AudioSession::sharedInstance(); }
    std::string tmp(const char* file) const { return fnd::temporaryDirectory() + file; }

    std::shared_ptr<HXEVideoEditorViewController> screen;
};

}  // namespace editortest
