#pragma once
#include <cstddef>
#include <string>

namespace demo {

// The demo's last line: what this run did, and nothing an earlier run left behind. Only an OK
// in this run stores a trim, so only then is a trim reported.
struct DemoSummary {
    int result = -1;          // the editor's code this run: 0 OK, 1 back, -1 none
    bool trimmed = false;     // the recording has a trim after this run
    bool saved = true;        // and the disk has it
    double trimStart = 0, trimEnd = 0, duration = 0;
    std::string commentary;   // "voice", "face" or empty, as the recording holds after this run
    std::string edited;       // the edited clip the share screen used, when one was made
    double editedDuration = 0;
    std::string recorded;     // the clip recorded from the game this run, if any
    double recordedSeconds = 0;
    bool headless = false;
    std::size_t screenshots = 0;
    std::string outputDir;

    std::string line() const;
};

}  // namespace demo
