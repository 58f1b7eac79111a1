#pragma once
#include "programs/demo/Demo.h"
#include "programs/demo/FrontEnd.h"
#include "programs/demo/Script.h"

#include <memory>
#include <optional>
#include <string>

namespace sdk {
class Recording;
class RecordingStore;
class DefaultHost;
class SoundDevice;
}  // namespace sdk

namespace demo {

class DemoNetwork;
class WindowFrontEnd;

// Everything a demo run sets up before the game starts, in the order a host sets it up: the
// resources, the run loop and its clock, the screen (a window when one can be shown, else
// headless), the sound device, the host with its commentary devices and recording store, and
// the upload server. Torn down in the reverse order.
class DemoSession {
public:
    explicit DemoSession(const DemoOptions& options);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // 0, or the exit code after saying what is wrong.
    int open();
    bool headless() const { return window == nullptr; }
    // The recording given on the command line (--clip, --recording), or none to record the game.
    std::shared_ptr<sdk::Recording> givenRecording(int* exitCode);
    // Prepares a recording to be edited and shared: upload pace, current recording.
    void adopt(std::shared_ptr<sdk::Recording> recording);

    const DemoOptions& options;
    std::string resources;
    std::optional<Script> userScript;
    FrontEnd fe;
    std::unique_ptr<WindowFrontEnd> window;
    std::shared_ptr<sdk::SoundDevice> speaker;    // none headless or without a sound card
    std::shared_ptr<sdk::SoundDevice> gameSound;  // the speaker, or a mix without one
    std::shared_ptr<sdk::DefaultHost> host;
    std::unique_ptr<DemoNetwork> network;
    std::shared_ptr<sdk::RecordingStore> store;
    std::shared_ptr<sdk::Recording> recording;    // the one being edited and shared
    int result = -1;                         // the editor's code
    bool shareClosed = false;

    // Recordings kept in the store's clips folder; older ones go at the start of a run.
    static constexpr std::size_t kKeptClips = 6;
};

}  // namespace demo
