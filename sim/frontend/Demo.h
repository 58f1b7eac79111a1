#pragma once
#include <cstdint>
#include <string>

namespace sim {

// The demo: a recording of the sample game (or the user's clip) opened in the editor, in a
// window when there is a display, else through the built-in script with numbered screenshots;
// then the share screen in both layouts when the share component is built in.
struct DemoOptions {
    enum class Mode { Auto, Window, Headless };
    Mode mode = Mode::Auto;
    std::string clip;                  // empty: the sample clip (made when missing)
    std::string sampleClip = "out/sample/hovrex-sample.mp4";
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
    // Runs the embedded upload server alone until SIGINT or SIGTERM.
    static int serve(const std::string& directory, std::uint16_t port);
};

}  // namespace sim
