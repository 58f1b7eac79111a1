/*
 * Stands in for a microphone, answering from values the test chose and logging the recorder's
 * calls. start() sets the state that stop() acts on, and setMeteringEnabled() decides whether
 * level() gives the test's input or 0.
 */
#include "tests/support/ScriptedAudioRecorder.h"

#include "tests/support/TestPaths.h"

namespace testhost {

ScriptedAudioRecorder::ScriptedAudioRecorder(std::string path, bool canStart, std::shared_ptr<CallLog> log,
                                             bool leavesFile)
    : path_(std::move(path)), canStart_(canStart), leavesFile_(leavesFile), log_(std::move(log)) {}

bool ScriptedAudioRecorder::start() {
    log_->command("audioRecorder.start");
    recording_ = canStart_;
    return canStart_;
}

void ScriptedAudioRecorder::stop() {
    log_->command("audioRecorder.stop");
    // A refused start leaves no file, nor does a second stop(), as recording_ is false by then.
    if (recording_ && leavesFile_) TestPaths::placeholder(path_);
    recording_ = false;
}

void ScriptedAudioRecorder::setMeteringEnabled(bool enabled) {
    log_->command(call("audioRecorder.setMeteringEnabled", enabled));
    metering_ = enabled;
}

float ScriptedAudioRecorder::level() {
    log_->query("audioRecorder.level");
    return metering_ ? input_ : 0.0f;
}

}  // namespace testhost
