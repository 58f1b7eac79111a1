/*
 * Plays one run through the game by pushing SDL events, paced by the phase the main loop passes in
 * each frame. A phase change resets a step counter, and each step then waits either for time to
 * pass or for the screen to show that the previous event took effect. Events go into a queue that
 * the loop reads on a later frame, so a step can't assume its own push has already been handled.
 * The lookups at the top find the live editor and share screen afresh each time, and nothing holds
 * on to them between frames.
 */
#include "GameScript.h"

#include "cloud/HXCMainContainer.h"
#include "cloud/HXCShareViewController.h"
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_ToolbarButtonItem.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "host/HXERecording.h"
#include "host/HXEUploadInfo.h"
#include "host/Hovrex.h"
#include "host/QMVVideoPlayer.h"
#include "cloud/HXProgressButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Null as long as the share screen is not the top controller of the main container's window, which
// step takes as "ask again next frame". A navigation controller at the root is unwrapped first,
// because the cast would fail on the wrapper.
std::shared_ptr<HXCShareViewController> shareScreen() {
    auto window = HXCMainContainer::sharedMainContainer()->window();
    if (!window) return nullptr;
    auto root = window->rootViewController();
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root)) root = nav->topViewController();
    return std::dynamic_pointer_cast<HXCShareViewController>(root);
}

// The editor on screen, once its player knows the clip's length.
std::shared_ptr<HXEVideoEditorViewController> readyEditor() {
    // The editor may be presented over other controllers, so each window's chain is followed to
    // its last one before the cast.
    for (const auto& w : ui::Application::sharedApplication().visibleWindows()) {
        auto c = w->rootViewController();
        while (c && c->presentedViewController()) c = c->presentedViewController();
        auto editor = std::dynamic_pointer_cast<HXEVideoEditorViewController>(c);
        if (editor && editor->toolBar() && editor->toolBar()->okButton() && editor->player() &&
            editor->player()->duration() > 0)
            return editor;
    }
    return nullptr;
}

}  // namespace

// SDL copies a pushed event, so one struct serves for both the press and the release. The modifier
// travels in the event alone; SDL's own keyboard state doesn't change.
void GameScript::pushKey(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

void GameScript::pushClick(double screenX, double screenY) {
    // Screen points to the window's coordinates.
    int w = 1, h = 1;
    // With a 1136 x 640 window whose drawable has the same size, the screen is 568 x 320 points,
    // so the point 284, 160 becomes 568, 320. The lower bound of 1 avoids a division by zero.
    SDL_GetWindowSize(window_, &w, &h);
    const ui::Size s = ui::Screen::mainScreen().bounds().size;
    SDL_Event e{};
    e.button.windowID = SDL_GetWindowID(window_);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(screenX * w / std::max(1.0, s.width));
    e.button.y = static_cast<int>(screenY * h / std::max(1.0, s.height));
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

void GameScript::pushText(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window_);
    // The event's text is a fixed array that starts zeroed, so leaving out its last byte keeps it
    // terminated. A title has to fit in one event, because step waits for the field to hold all of
    // it.
    std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void GameScript::step(Phase phase, double now) {
    // phase_ starts as Done, so the first call with Playing also lands here and starts the clock.
    if (phase != phase_) {
        phase_ = phase;
        since_ = now;
        done_ = 0;
    }
    const double in = now - since_;
    switch (phase) {
        case Phase::Playing:
            if (done_ == 0 && in > 0.5) pushKey(SDLK_F9), ++done_;
            break;
        case Phase::Recording:
            if (done_ == 0 && in > 2.0) pushKey(SDLK_F9), ++done_;
            break;
        // No timer here: the key would be lost if it came before the editor could take it.
        case Phase::Editing:
            // Once the editor is up with the clip: Return is its OK.
            if (done_ == 0 && readyEditor()) pushKey(SDLK_RETURN), ++done_;
            break;
        case Phase::Sharing: {
            auto screen = shareScreen();
            if (!screen || !screen->textView()) break;
            const auto& field = *screen->textView();
            if (done_ == 0) {
                // The centre of the field goes from its own coordinates to the window's and then
                // to the screen's, which pushClick expects.
                const ui::Point c = field.convertPointToView({field.bounds().width() / 2, field.bounds().height() / 2}, nullptr);
                const ui::Point at = field.window() ? field.window()->convertPointToWindow(c, nullptr) : c;
                pushClick(at.x, at.y);
                ++done_;
            } else if (done_ == 1 && field.isFirstResponder()) {
                // Select all comes first so that the typed text replaces the title already there;
                // otherwise the comparison in the next step would not match.
                pushKey(SDLK_a, KMOD_LCTRL);
                pushText(title_);
                ++done_;
            } else if (done_ == 2 && field.text() == title_) {
                std::printf("gl-game: share title \"%s\"\n", field.text().c_str());
                ++done_;
                // Without an upload the second increment takes done_ from 3 to 4, past the branch
                // that presses the button.
                if (!upload_) {
                    pushKey(SDLK_ESCAPE);
                    ++done_;
                }
            } else if (done_ == 3 && screen->uploadButton()) {
                const auto& b = *screen->uploadButton();
                const ui::Point c = b.convertPointToView({b.bounds().width() / 2, b.bounds().height() / 2}, nullptr);
                const ui::Point at = b.window() ? b.window()->convertPointToWindow(c, nullptr) : c;
                pushClick(at.x, at.y);
                ++done_;
            } else if (done_ == 4) {
                auto recording = Hovrex::currentRecording();
                auto info = recording ? recording->uploadInfo() : nullptr;
                // A failed upload ends the wait as well, so the run still leaves the screen.
                if (info && (info->state() == UploadState::Uploaded || info->state() == UploadState::Failed)) {
                    if (info->state() == UploadState::Uploaded)
                        std::printf("gl-game: uploaded %s\n", info->videoId().value_or("").c_str());
                    else
                        std::printf("gl-game: the upload failed\n");
                    pushKey(SDLK_ESCAPE);
                    ++done_;
                }
            }
            break;
        }
        case Phase::Done: break;
    }
}
