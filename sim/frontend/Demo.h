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
};

class Demo {
public:
    // Runs the demo; the process's exit code (0 when the editor reported a result).
    static int run(const DemoOptions& options);
    // Runs the embedded upload server alone until SIGINT or SIGTERM.
    static int serve(const std::string& directory, std::uint16_t port);
};

}  // namespace sim
