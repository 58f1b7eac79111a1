#pragma once
#include "host/HXE_AudioRecorder.h"
#include "sdk/capture/LevelMeter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace fnd {
class Clock;
}

namespace sdk {

class AudioSource;
struct CaptureConfig;

// The reference host's microphone recorder: whatever its source hears, as mono 16-bit CAF at
// the source's rate. The file is written beside the path and moved there at stop, so the path
// holds either nothing or a whole, playable file. Used on one thread (the main thread); the
// source delivers on its own.
class AudioRecorder final : public HXE_AudioRecorder {
public:
    // None, with one log line, when the configuration has no microphone, its sound file cannot
    // be read, or no file can be made at `path`.
    static std::shared_ptr<AudioRecorder> initWithPath(const std::string& path, const CaptureConfig& config,
                                                       const fnd::Clock& clock);
    // The same over a given source.
    static std::shared_ptr<AudioRecorder> initWithSource(const std::string& path, std::unique_ptr<AudioSource> source);

    explicit AudioRecorder(std::string path, std::unique_ptr<AudioSource> source);
    ~AudioRecorder() override;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    bool start() override;
    void stop() override;
    void setMeteringEnabled(bool enabled) override { metering_.store(enabled); }
    float level() override { return metering_.load() ? level_.load() : 0.0f; }

    bool isRecording() const { return file_ != nullptr; }
    // Frames and buffers written so far (any thread).
    std::int64_t capturedFrames() const { return frames_.load(); }
    std::int64_t capturedBuffers() const { return buffers_.load(); }

private:
    void take(const float* samples, std::size_t count);

    std::string path_;
    std::unique_ptr<AudioSource> source_;
    SNDFILE* file_ = nullptr;
    std::string tempPath_;
    LevelMeter meter_;
    bool writeFailed_ = false;  // on the source's thread while recording
    std::atomic<bool> metering_{false};
    std::atomic<float> level_{0.0f};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> buffers_{0};
};

}  // namespace sdk
