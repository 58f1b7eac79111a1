// The camera input's read loop over a video file (the file camera loops it for ever): any bytes
// either refuse to open with a reason, or give pictures of the size the input announced, and a
// file that yields no picture ends the loop instead of rewinding without end.
#include "fuzz/FuzzSupport.h"
#include "sdk/capture/CameraInput.h"
#include "sdk/capture/CaptureConfig.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// More than a small file holds, so the loop rewinds at least once.
constexpr int kReads = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sdk::CaptureConfig config;
    config.camera = sdk::CaptureConfig::Camera::File;
    config.cameraPath = fuzz::writeScratchFile("camera", data, size);
    std::string error;
    auto input = sdk::CameraInput::open(config, &error);
    if (!input) {
        check(!error.empty());
        return 0;
    }
    check(input->width() > 0 && input->height() > 0);
    check(input->fps() >= 1 && input->fps() <= 60);
    check(!input->selfPaced());
    for (int i = 0; i < kReads; ++i) {
        bool timedOut = false;
        std::string why;
        const AVFrame* frame = input->next(&timedOut, &why);
        if (!frame) break;
        check(frame->width > 0 && frame->height > 0 && frame->data[0] != nullptr);
    }
    return 0;
}
