#pragma once
#include "host/HXE_VideoRecorder.h"
#include "tests/support/CallLog.h"

#include <functional>
#include <memory>
#include <string>

namespace testhost {

// A front-camera recorder whose preview layer shows no picture; a recording leaves a small
// placeholder file at its path at stop, unless told to leave none. stop's completion is queued on the main queue
// (it runs at the next turn of the run loop), or held until finishStop() when the test asks.
// Logged as "videoRecorder.<name>".
class ScriptedVideoRecorder : public HXE_VideoRecorder {
public:
    ScriptedVideoRecorder(std::string path, std::shared_ptr<CallLog> log, bool leavesFile = true);

    const std::string& path() const { return path_; }
    int orientation() const { return orientation_; }
    bool isCapturing() const { return capturing_; }
    bool isRecording() const { return recording_; }
    void holdStopCompletions(bool hold) { hold_ = hold; }
    // Queues a held stop completion on the main queue; false when none is held.
    bool finishStop();

    void setInterfaceOrientation(int orientation) override;
    void startCapture() override;
    void record() override;
    void stop(std::function<void()> completion) override;
    void stopCapture() override;
    std::shared_ptr<av::CaptureVideoPreviewLayer> createVideoPreviewLayer() override;

private:
    std::string path_;
    std::shared_ptr<CallLog> log_;
    int orientation_ = 0;
    bool leavesFile_;
    bool capturing_ = false, recording_ = false, hold_ = false;
    std::function<void()> held_;
};

}  // namespace testhost
