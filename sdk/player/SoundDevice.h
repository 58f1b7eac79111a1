#pragma once
#include "platform/media/AudioOutput.h"

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fnd {
class Timer;
}

namespace sdk {

// The machine's sound output through SDL: mixes the sounds that players start (the video
// player's sound track, commentary players through av::AudioOutput) at 48 kHz stereo. Sounds
// run at the device's pace from the place they were started; the video player keeps its picture
// on what is heard (position()), so sound stays the master clock. Main thread only; the
// mixing runs on SDL's audio thread under SDL's device lock.
class SoundDevice : public av::AudioOutput {
public:
    // None when there is no sound device (a headless machine): players are silent then.
    static std::shared_ptr<SoundDevice> open();
    // A device with no speaker: the same mix, made on the main run loop at the pace of its clock
    // (a manual clock headless), for whoever listens through setTap. Never none.
    static std::shared_ptr<SoundDevice> openOnRunLoop();
    // Silences the sound library's own error printing (a line per device it tries when the
    // machine has no sound card); the callers say what matters in one line. Before SDL's audio.
    static void quietDriverErrors();
    ~SoundDevice() override;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Starts (or restarts) the sound under `key` at `fromSeconds`.
    void start(const void* key, std::shared_ptr<const std::vector<std::int16_t>> samples, int rate,
               int channels, double fromSeconds, float volume, bool loops = false);
    // Starts (or restarts) a sound fed piece by piece: `first` begins at `firstSeconds` of its
    // track and is heard from `fromSeconds`; append() adds the pieces that follow. Until the last
    // piece is in, running dry holds the sound where it is (silence) instead of ending it.
    void startStream(const void* key, std::shared_ptr<const std::vector<std::int16_t>> first, double firstSeconds,
                     int rate, int channels, double fromSeconds, float volume);
    // The piece after those given (none: there are no more).
    void append(const void* key, std::shared_ptr<const std::vector<std::int16_t>> piece);
    // How far into its track the sound under `key` has pieces, in seconds; none when not playing.
    std::optional<double> bufferedUntil(const void* key) const;
    void setVolume(const void* key, float volume);
    // A paused sound keeps its place and is not heard until resumed.
    void setPaused(const void* key, bool paused);
    void stop(const void* key);
    // Where the sound under `key` is heard now, in seconds of its own track; none once it has
    // ended or was never started. Players that have sound keep time by this.
    std::optional<double> position(const void* key) const;

    // av::AudioOutput
    void playerDidStart(const av::AudioPlayer& player, double fromSeconds) override;
    void playerDidStop(const av::AudioPlayer& player) override;

    // Hears every block of the mix as it is made, interleaved stereo at kRate: on SDL's audio
    // thread for a speaker, on the main thread for a run-loop device. Empty to stop.
    using Tap = std::function<void(const std::int16_t* frames, int count)>;
    void setTap(Tap tap);
    // Whether the mix is made by the run loop's clock rather than a speaker.
    bool onRunLoop() const { return timer_ != nullptr; }

    struct Voice {
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        int channels = 1;
        double position = 0;  // in source frames of the track
        double step = 1;      // source frames per output frame
        float volume = 1;
        bool loops = false;
        bool paused = false;
        double rate = 1;            // source frames per second
        double mixedPosition = 0;   // position at the start of the last mix
        std::int64_t mixedAtNs = 0; // steady time of the last mix
        double base = 0;      // source frames of the track before `samples`
        // A streamed sound: the pieces after `samples`, whether the last one is in, and the
        // pieces played out, let go on the main thread rather than by the mixer.
        bool streamed = false, complete = true;
        std::deque<std::shared_ptr<const std::vector<std::int16_t>>> next{};
        std::vector<std::shared_ptr<const std::vector<std::int16_t>>> spent{};
    };
    // The mixer itself (public for tests): adds every voice into `out` (interleaved stereo
    // frames), advances them and drops those that ended. `nowNs` is the steady time of the mix.
    static void mix(std::map<const void*, Voice>& voices, std::int16_t* out, int frames, std::int64_t nowNs = 0);

    static constexpr int kRate = 48000;

private:
    explicit SoundDevice(SDL_AudioDeviceID id) : id_(id) {}
    static void callback(void* self, Uint8* stream, int len);
    void mixDue();
    std::int64_t nowNs() const;
    // A voice of `samples` heard from `fromSeconds`, timed by this device's clock.
    Voice voiceOf(std::shared_ptr<const std::vector<std::int16_t>> samples, int rate, int channels, double fromSeconds,
                  float volume) const;
    // Puts `v` under `key`, in place of any voice there.
    void put(const void* key, Voice v);
    // `f` of the voice under `key`, read under the device lock; none without that voice.
    std::optional<double> measure(const void* key, const std::function<double(const Voice&)>& f) const;

    SDL_AudioDeviceID id_;
    double bufferSeconds_ = 1024.0 / kRate;
    std::map<const void*, Voice> voices_;  // under the device lock
    Tap tap_;                              // under the device lock
    std::shared_ptr<fnd::Timer> timer_;    // a run-loop device's pace
    double startedAt_ = 0;
    std::int64_t framesMixed_ = 0;
};

}  // namespace sdk
