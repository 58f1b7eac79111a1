#pragma once
#include <string>

namespace sdk {

// What the reference host records commentary from. The default records nothing, so a host built
// without a configuration offers no commentary.
struct CaptureConfig {
    enum class Microphone { None, Device, File };
    enum class Camera { None, Device, File, TestPattern };

    Microphone microphone = Microphone::None;
    // The sound file a File microphone plays into the recording.
    std::string microphoneFile;
    Camera camera = Camera::None;
    // A V4L2 device (/dev/videoN) for Device, a video file for File.
    std::string cameraPath;
    // A desktop cannot tell a headset from speakers, so the route is declared here.
    bool headset = false;
    // Sample rate of everything the microphone records.
    int sampleRate = 48000;
};

}  // namespace sdk
