/*
 * Stands in for a camera recorder by logging each command and flipping plain flags that the test
 * can read. The real logic is in stop(), which may write a placeholder file and then either queues
 * its completion on the main queue or keeps it for finishStop().
 */
#include "tests/support/ScriptedVideoRecorder.h"

#include "tests/support/TestPaths.h"

#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/CaptureVideoPreviewLayer.h"

namespace testhost {

ScriptedVideoRecorder::ScriptedVideoRecorder(std::string path, std::shared_ptr<CallLog> log, bool leavesFile)
    : path_(std::move(path)), log_(std::move(log)), leavesFile_(leavesFile) {}

void ScriptedVideoRecorder::setInterfaceOrientation(int orientation) {
    log_->command(call("videoRecorder.setInterfaceOrientation", orientation));
    orientation_ = orientation;
}
void ScriptedVideoRecorder::startCapture() {
    log_->command("videoRecorder.startCapture");
    capturing_ = true;
}
void ScriptedVideoRecorder::record() {
    log_->command("videoRecorder.record");
    recording_ = true;
}
void ScriptedVideoRecorder::stop(std::function<void()> completion) {
    log_->command("videoRecorder.stop");
    // Has to run before recording_ is cleared: a file appears only if record() came first, so a
    // second stop in a row writes nothing.
    if (recording_ && leavesFile_) TestPaths::placeholder(path_);
    recording_ = false;
    if (!completion) return;
    if (hold_) {
        held_ = std::move(completion);
        return;
    }
    fnd::DispatchQueue::main().async(std::move(completion));
}
bool ScriptedVideoRecorder::finishStop() {
    if (!held_) return false;
    // The exchange empties held_, so a repeated finishStop() returns false and the completion is
    // queued only once.
    fnd::DispatchQueue::main().async(std::exchange(held_, nullptr));
    return true;
}
void ScriptedVideoRecorder::stopCapture() {
    log_->command("videoRecorder.stopCapture");
    capturing_ = false;
}
std::shared_ptr<av::CaptureVideoPreviewLayer> ScriptedVideoRecorder::createVideoPreviewLayer() {
    log_->command("videoRecorder.createVideoPreviewLayer");
    // A preview with no camera behind it: the layer exists, its contents stay empty.
    return av::CaptureVideoPreviewLayer::layer();
}

}  // namespace testhost
