#pragma once
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HovrexEdit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace editortest {

// The editor opened through its entry, as the host opens it, on the scriptable host.
class ScreenTest : public testhost::HostTest {
protected:
    // Opens the editor for `clip` on a screen of the given shape; the presentation has finished
    // when it returns.
    std::shared_ptr<HXEVideoEditorViewController> open(std::shared_ptr<HXERecording> clip,
                                                       bool portrait = false) {
        if (portrait) {
            ui::Screen::mainScreen().setBounds({0, 0, 320, 568});
            ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
        }
        HovrexEdit::editRecording(std::move(clip), [this](int code) { results.push_back(code); });
        host->advance(1);
        auto window = host->lastWindow();
        if (!window) return nullptr;
        return std::dynamic_pointer_cast<HXEVideoEditorViewController>(window->presentedScreen());
    }
    // A clip of `seconds`, open, with its player ready at the same length.
    std::shared_ptr<HXEVideoEditorViewController> openReady(double seconds, bool portrait = false) {
        clip = host->recording();
        clip->lasting(seconds);
        auto screen = open(clip, portrait);
        player = host->lastPlayer();
        if (player) player->becomesReady(seconds);
        return screen;
    }
    HXE_VideoEditorViewProgressView& timeline(HXEVideoEditorViewController& s) {
        return *s.topBar()->editProgressView();
    }

    std::shared_ptr<testhost::ScriptedRecording> clip;
    std::shared_ptr<testhost::ScriptedPlayer> player;
    std::vector<int> results;
};

}  // namespace editortest
