#pragma once
#include "host/HXE_AudioRecorder.h"
#include "tests/support/CallLog.h"

#include <atomic>
#include <memory>
#include <string>

namespace testhost {

// A microphone recorder: start answers as the test decided, level is what the test sets; a
// recording that started leaves a small placeholder file at its path when it stops, unless
// told to leave none. Logged as "audioRecorder.<name>".
class ScriptedAudioRecorder : public HXE_AudioRecorder {
public:
    ScriptedAudioRecorder(std::string path, bool canStart, std::shared_ptr<CallLog> log, bool leavesFile = true);

    const std::string& path() const { return path_; }
    bool isRecording() const { return recording_; }
    bool isMetering() const { return metering_; }
    // The level reported while metering is on (0 otherwise).
    void setInputLevel(float level) { input_ = level; }

    bool start() override;
    void stop() override;
    void setMeteringEnabled(bool enabled) override;
    float level() override;

private:
    std::string path_;
    bool canStart_;
    bool leavesFile_;
    std::shared_ptr<CallLog> log_;
    bool recording_ = false;
    bool metering_ = false;
    float input_ = 0;
};

}  // namespace testhost
