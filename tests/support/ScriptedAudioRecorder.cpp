/*
 * Stands in for a microphone with a few flags, writing each overridden call to the shared log
 * before it acts.
 */
#include "tests/support/ScriptedAudioRecorder.h"

namespace testhost {

ScriptedAudioRecorder::ScriptedAudioRecorder(std::string path, bool canStart, std::shared_ptr<CallLog> log)
    : path_(std::move(path)), canStart_(canStart), log_(std::move(log)) {}

bool ScriptedAudioRecorder::start() {
    log_->command("audioRecorder.start");
    // A refused start also leaves the recorder not recording.
    recording_ = canStart_;
    return canStart_;
}

void ScriptedAudioRecorder::stop() {
    log_->command("audioRecorder.stop");
    recording_ = false;
}

void ScriptedAudioRecorder::setMeteringEnabled(bool enabled) {
    log_->command(call("audioRecorder.setMeteringEnabled", enabled));
    metering_ = enabled;
}

float ScriptedAudioRecorder::level() {
    log_->query("audioRecorder.level");
    // The set level is kept while metering is off and shows again once it is on.
    return metering_ ? input_ : 0.0f;
}

}  // namespace testhost
