/*
 * Turns the demo's microphone and camera options into one capture configuration, or gives none and
 * a reason. configure settles the microphone first and the camera second, so when both options are
 * bad only the microphone's reason is reported. describe works from the finished configuration, so
 * the log tells the choice made rather than the option typed.
 */
#include "programs/demo/DemoCapture.h"

#include "sdk/capture/SdlMicrophone.h"
#include "programs/demo/Demo.h"
#include "programs/demo/game/SampleVoice.h"

#include <filesystem>

namespace demo {

using namespace sdk;

namespace {

// Long enough for any trim of the sample clip; the virtual microphone loops a shorter file.
constexpr double kSampleVoiceSeconds = 30;

// Accepts a regular file, also through a symbolic link; a folder, a device node or a missing path
// fails. With the error_code a failed lookup returns false instead of throwing.
bool readableFile(const std::string& path, std::string* error, const char* what) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    if (error) *error = std::string(what) + " " + path + " is not a readable file";
    return false;
}

}  // namespace

std::optional<CaptureConfig> DemoCapture::configure(const DemoOptions& o, bool window, std::string* error) {
    CaptureConfig c;
    c.headset = o.headset;
    using Mic = CaptureConfig::Microphone;
    if (o.mic == "none") {
        c.microphone = Mic::None;
    } else if (o.mic == "device" && !window) {
        // A device records in real time while a headless run moves its clock by the script:
        // the commentary would come out a fraction of the trim it is meant to cover.
        if (error) *error = "the capture device records in real time and a headless run does not; use --mic FILE, or a window";
        return std::nullopt;
    } else if (o.mic == "device" || (o.mic.empty() && window && SdlMicrophone::available())) {
        // An explicit "device" gets here without asking available(); only an empty option depends
        // on that answer.
        c.microphone = Mic::Device;
    } else if (o.mic.empty()) {
        // Reached with an empty option when headless, or in a window without a capture device.
        if (!SampleVoice::ensure(o.sampleVoice, kSampleVoiceSeconds, error)) return std::nullopt;
        c.microphone = Mic::File;
        c.microphoneFile = o.sampleVoice;
    } else {
        if (!readableFile(o.mic, error, "the microphone's sound file")) return std::nullopt;
        c.microphone = Mic::File;
        c.microphoneFile = o.mic;
    }
    using Cam = CaptureConfig::Camera;
    if (o.camera == "none") {
        c.camera = Cam::None;
    } else if (o.camera.empty() || o.camera == "pattern") {
        c.camera = Cam::TestPattern;
    } else if (o.camera.starts_with("/dev/video")) {
        // Not passed through readableFile, which would refuse a device node because it is no
        // regular file.
        c.camera = Cam::Device;
        c.cameraPath = o.camera;
    } else {
        if (!readableFile(o.camera, error, "the camera's video file")) return std::nullopt;
        c.camera = Cam::File;
        c.cameraPath = o.camera;
    }
    return c;
}

std::string DemoCapture::describe(const CaptureConfig& c) {
    using Mic = CaptureConfig::Microphone;
    using Cam = CaptureConfig::Camera;
    std::string mic = c.microphone == Mic::None     ? "no microphone"
                      : c.microphone == Mic::Device ? "the capture device as microphone"
                                                    : "microphone " + c.microphoneFile;
    // Device and File share the last arm, since both keep their source in cameraPath.
    std::string cam = c.camera == Cam::None          ? "no front camera"
                      : c.camera == Cam::TestPattern ? "a test pattern as front camera"
                                                     : "front camera " + c.cameraPath;
    return mic + ", " + cam + (c.headset ? ", a headset" : "");
}

}  // namespace demo
