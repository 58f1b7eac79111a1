#pragma once
#include <functional>
#include <string>

namespace demo {

// The sample clip the demo opens: a tiny side-scrolling "game" drawn frame by frame with the
// renderer and encoded with FFmpeg's libraries (H.264 and AAC in MP4), as a game embedding the
// host would record its own play. Made on first run, never committed.
class SampleClip {
public:
    struct Options {
        double seconds = 30;
        int width = 1136, height = 640;  // pixels; the scene is drawn at scale 2
        int fps = 30;
        bool sound = true;
        int keyframeEvery = 0;  // pictures; 0: one a second
        int bFrames = 0;        // reordered pictures between anchors, in a fixed pattern

    };
    // Writes the clip at `path` (through a temporary file, so a run cut short leaves no half
    // clip behind). `progress` gets 0..1 now and then. False, with the reason, on failure.
    static bool make(const std::string& path, const Options& options, std::string* error = nullptr,
                     const std::function<void(double)>& progress = {});
    // Makes the clip unless a readable one is already there.
    static bool ensure(const std::string& path, const Options& options, std::string* error = nullptr,
                       const std::function<void(double)>& progress = {});
};

}  // namespace demo
