#pragma once
#include "host/HXE_VideoRecorder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Clock;
class Thread;
}

namespace sdk {

class AudioSource;
class CameraInput;
struct CaptureConfig;

// The reference host's front-camera recorder. Pictures come from one CameraInput on a capture
// thread, which paces a file or the test pattern by the clock (a device paces itself), feeds
// the preview layers (mirrored, at display rate at most) and, while recording, hands pictures
// to an encoding queue; the microphone's sound goes to the same queue, laid on the recording's
// timeline by its stamps (cut at the start, a late start padded, the microphone's clock
// reconciled with ours). The file is written
// beside the path and moved there before the stop completion runs. Main thread, except the
// factory.
class VideoRecorder final : public HXE_VideoRecorder {
public:
    static constexpr int kMaxSide = 640;
    static constexpr int kPreviewSide = 320;
    // Pictures waiting for the encoder beyond this many are dropped.
    static constexpr int kMaxInFlight = 8;

    // None, with one log line, when no camera is configured or it cannot be opened, H.264
    // cannot be encoded, the microphone's sound file cannot be read, or `path` is unwritable.
    static std::shared_ptr<VideoRecorder> initWithPath(const std::string& path, const CaptureConfig& config,
                                                       const fnd::Clock& clock);
    // The same with the sound from `microphone` (none: pictures only) instead of the configured one.
    static std::shared_ptr<VideoRecorder> initWithPath(const std::string& path, const CaptureConfig& config,
                                                       const fnd::Clock& clock, std::unique_ptr<AudioSource> microphone);
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    void setInterfaceOrientation(int orientation) override;
    void startCapture() override;
    void record() override;
    void stop(std::function<void()> completion) override;
    void stopCapture() override;
    std::shared_ptr<av::CaptureVideoPreviewLayer> createVideoPreviewLayer() override;

    struct Counts {
        std::int64_t capturedFrames = 0, droppedFrames = 0, encodedFrames = 0;
        std::int64_t audioBuffers = 0;
        std::int64_t previewFrames = 0;
    };
    Counts counts() const;
    int width() const;
    int height() const;
    int fps() const;
    // Clockwise degrees the recorded picture is turned for an interface orientation (its display
    // matrix): none on a desktop, whose cameras stay upright when the simulated phone turns.
    static int rotationFor(int orientation);

    struct Pipeline;
    struct Take;
    VideoRecorder(std::string path, std::shared_ptr<Pipeline> pipeline, std::unique_ptr<AudioSource> audio);

private:
    std::string path_;
    std::shared_ptr<Pipeline> pipeline_;
    std::unique_ptr<AudioSource> audio_;
    std::shared_ptr<fnd::Thread> capture_;
    std::shared_ptr<Take> take_;
    int orientation_ = 3;
    bool stopped_ = false;
    std::shared_ptr<std::vector<std::function<void()>>> laterCompletions_ =
        std::make_shared<std::vector<std::function<void()>>>();
};

}  // namespace sdk
