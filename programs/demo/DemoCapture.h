#pragma once
#include "sdk/capture/CaptureConfig.h"

#include <optional>
#include <string>

namespace demo {

struct DemoOptions;

// What the demo records commentary from, from its options: the microphone is the capture device
// in a window when one exists, else the sample voice played as a microphone; the camera a test
// pattern unless a file or a V4L2 device is named.
class DemoCapture {
public:
    // None, with the reason, when a named file cannot be used (the sample voice is made here
    // when it is missing).
    static std::optional<sdk::CaptureConfig> configure(const DemoOptions& options, bool window, std::string* error);
    // One line for the log: where the microphone and the camera come from.
    static std::string describe(const sdk::CaptureConfig& config);
};

}  // namespace demo
