#pragma once
#include <cstdint>
#include <string>

namespace demo {

// The demo, as the steps a game using this SDK goes through: play the live sample game and
// record it with the host's button (DemoPlay), edit the recording (DemoEdit), share it
// (DemoShare), and a summary. In a window when there is a display; else the built-in script
// plays, records, edits, commentates and shares, with numbered screenshots. A clip given on the
// command line is opened in the editor instead of recording the game.
struct DemoOptions {
    enum class Mode { Auto, Window, Headless };
    Mode mode = Mode::Auto;
    std::string clip;                  // empty: record the game
    double playSeconds = 30;           // headless: how long the built-in script plays and records
    std::string outputDir = "out/demo";
    std::string storeDir = "out/recordings";
    std::string resourcesDir;          // empty: the build tree's resources
    std::string script;                // a script file for headless runs instead of the built-in one
    bool share = true;                 // show the share screen after the editor
    std::string recording;             // a kept recording's clip to open; empty: a new recording
    std::string serverURL;             // a tus server to upload to; empty: the embedded one
    std::string serverDir = "out/server";
    bool accessibilityTree = false;    // headless: print the accessibility tree at each screenshot
    // The microphone: a sound file, "device" (the capture device), "none"; empty: the device in a
    // window when there is one, else the sample voice.
    std::string mic;
    // The front camera: a video file, "pattern", a V4L2 device path, "none"; empty: a pattern.
    std::string camera;
    bool headset = false;              // a headset with a microphone is on the audio route
    std::string sampleVoice = "out/sample/hovrex-voice.wav";
};

class Demo {
public:
    // Runs the demo; the process's exit code (0 when the editor reported a result).
    static int run(const DemoOptions& options);
};

}  // namespace demo
