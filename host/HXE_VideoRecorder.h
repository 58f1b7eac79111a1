#pragma once
#include <functional>
#include <memory>
#include <string>

namespace av {
class CaptureVideoPreviewLayer;
}

// A front-camera recorder writing to a file. The host provides it: initWithPath asks the
// installed host, which gives none when recording is impossible. May be created off the main
// thread; used on the main thread.
class HXE_VideoRecorder {
public:
    static std::shared_ptr<HXE_VideoRecorder> initWithPath(const std::string& path);

    virtual ~HXE_VideoRecorder() = default;
    // The interface orientation (1 to 4) in which the recorded picture is upright.
    virtual void setInterfaceOrientation(int orientation) = 0;
    // The camera starts (before the countdown); recording starts (after it).
    virtual void startCapture() = 0;
    virtual void record() = 0;
    // Recording ends; the file at the path is playable when the completion runs (main thread).
    virtual void stop(std::function<void()> completion) = 0;
    virtual void stopCapture() = 0;
    virtual std::shared_ptr<av::CaptureVideoPreviewLayer> createVideoPreviewLayer() = 0;
};
