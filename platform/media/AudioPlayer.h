#pragma once
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace av {

// Plays a sound file (CAF, WAV and the other formats libsndfile reads, told by content). The
// whole file is decoded when the player is made; time follows the main run loop's clock, so it
// runs under the tests' manual clock too. Sound reaches a device only through the audio
// session's output. Main thread only.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Longest sound accepted, in samples over all channels (about 23 minutes of 48 kHz stereo).
    static constexpr std::int64_t kMaxSamples = std::int64_t{1} << 27;
    // Low-rate compressed speech packs about 64 samples into a byte; no real file packs more.
    // Files too small for that rule to matter may still hold a million samples.
    static constexpr std::int64_t kSamplesPerByte = 64;
    static constexpr std::int64_t kMinSampleCap = std::int64_t{1} << 20;

    // None, with the reason in *error, for a missing, unreadable or over-long file.
    static std::shared_ptr<AudioPlayer> initWithContentsOfURL(const fnd::Url& url,
                                                              std::string* error = nullptr);
    // The hint names the expected file type; the content decides, so it only fills the error.
    static std::shared_ptr<AudioPlayer> initWithContentsOfURL(const fnd::Url& url,
                                                              const std::string& fileTypeHint,
                                                              std::string* error);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool prepareToPlay();
    // Starts (or resumes) from currentTime. At the end it stops by itself, goes back to 0 and
    // calls the finish handler.
    bool play();
    void pause();
    // Stops; currentTime stays where it was.
    void stop();
    bool isPlaying() const;
    // Seconds; clamped to [0, duration].
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }
    float volume() const { return volume_; }
    void setVolume(float volume);
    // Called (on the main thread) when playback reaches the end by itself.
    void setFinishHandler(std::function<void(bool successfully)> handler) {
        finishHandler_ = std::move(handler);
    }

    const fnd::Url& url() const { return url_; }
    // The decoded sound: interleaved 16-bit samples, never changed after creation.
    const std::shared_ptr<const std::vector<std::int16_t>>& samples() const { return samples_; }
    int sampleRate() const { return rate_; }
    int numberOfChannels() const { return channels_; }

    AudioPlayer(fnd::Url url, std::shared_ptr<const std::vector<std::int16_t>> samples, int rate,
                int channels);

private:
    void scheduleEnd();
    void cancelEnd();
    void finish();

    fnd::Url url_;
    std::shared_ptr<const std::vector<std::int16_t>> samples_;
    int rate_ = 0, channels_ = 0;
    double duration_ = 0;
    bool prepared_ = false;
    bool playing_ = false;
    double position_ = 0;     // while paused or stopped
    double startedAt_ = 0;    // clock time of the last play()
    double startedFrom_ = 0;  // position at the last play()
    float volume_ = 1.0f;
    fnd::RunLoop::Id endItem_ = 0;
    std::function<void(bool)> finishHandler_;
};

}  // namespace av
