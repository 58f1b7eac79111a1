#pragma once
#include <memory>
#include <string>

// A microphone recorder writing to a file. The host provides it: initWithPath asks the
// installed host, which gives none when recording is impossible. May be created off the main
// thread (the editor creates recorders on its commentary queue).
class HXE_AudioRecorder {
public:
    static std::shared_ptr<HXE_AudioRecorder> initWithPath(const std::string& path);

    virtual ~HXE_AudioRecorder() = default;
    // True: recording has begun.
    virtual bool start() = 0;
    // Ends recording and closes the file.
    virtual void stop() = 0;
    virtual void setMeteringEnabled(bool enabled) = 0;
    // The input level, 0 (silence) to 1 (full scale), while metering is enabled.
    virtual float level() = 0;
};
