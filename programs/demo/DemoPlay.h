#pragma once
#include "host/HostServices.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace sdk {
class Recording;
}  // namespace sdk

namespace demo {

class DemoSession;
class LiveGame;
class RecordButton;
class ScriptRunner;

// The demo's first step: the live game under the components with the host's record button,
// wired as a game using this SDK wires it: the host draws the game's window and hears its
// sound device, and the game freezes while the host pauses its sounds. In a window the user
// plays (a tap or Space jumps) and records (the button or F9); headless, play() does both.
class DemoPlay {
public:
    explicit DemoPlay(DemoSession& session);
    ~DemoPlay();
    DemoPlay(const DemoPlay&) = delete;
    DemoPlay& operator=(const DemoPlay&) = delete;

    // Told when a recording is made with the button (or ended by itself).
    void setRecordedHandler(host::StopRecordingHandler h);
    // Keys the game takes before anything else: F9 records, Space jumps while nothing is over
    // the game. True when taken.
    bool keyDown(bool f9, bool space);

    using RunScript = std::function<bool(const std::string&)>;
    // The headless play: about `seconds` of the game recorded with the button, jumping now and
    // then, with screenshots "game" and "recording". The recording, or none with the reason.
    std::shared_ptr<sdk::Recording> play(ScriptRunner& runner, double seconds, const RunScript& run, std::string* why);

    const std::shared_ptr<LiveGame>& game() const { return game_; }
    const std::shared_ptr<RecordButton>& recordButton() const { return button_; }

private:
    DemoSession& s_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<LiveGame> game_;
    std::shared_ptr<RecordButton> button_;
};

}  // namespace demo
