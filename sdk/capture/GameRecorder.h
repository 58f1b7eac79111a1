#pragma once
#include "sdk/capture/EncodeQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sdk {

// Records the game: pictures and sound handed in as the game shows and plays them go through a
// bounded queue (EncodeQueue) to an encoder on its own thread (H.264 + AAC through Mp4Writer). While
// recording the file is a fragmented MP4 written a second at a time and locked, so that a crash
// loses at most the last fragment and the next start can tell a dead recording from a live one;
// at stop it becomes an ordinary clip with its index first. The main thread never waits for the
// encoder: a picture that finds the queue full is dropped and counted. Pictures are written
// with the times they had (a real clock's are uneven); the sound is laid by SoundTimeline, cut
// at the start and kept on the run loop's clock, and its encoder's priming is trimmed by the
// file's edit list, so that players hear each sound with the picture it goes with.
class GameRecorder {
public:
    // The largest side a picture may have, and the most bytes of pictures waiting for the encoder.
    static constexpr int kMaxSide = 8192;
    static constexpr std::size_t kMaxBytesInFlight = std::size_t{256} << 20;
    // Sound rates taken, in Hz, and the most channels.
    static constexpr int kMinSoundRate = 8000, kMaxSoundRate = 192000, kMaxChannels = 8;

    struct Settings {
        std::string partialPath;  // the fragmented file while recording (locked)
        std::string clipPath;     // the finished clip
        int fps = 60;             // the nominal rate; pictures keep their own times
        std::string preset = "veryfast";
        int crf = 23;
        int maxPicturesInFlight = 6;
        // Under a manual clock time is the script's, not the encoder's: a full queue is then
        // waited for instead of dropping, so a scripted recording keeps every picture.
        bool waitWhenFull = false;
        // A sound track from the start (the game's mix). Without it, a track is made only when
        // sound arrives before the first picture.
        bool sound = false;
        // Tests: runs on the encoder before each picture is encoded.
        std::function<void()> beforePicture;
    };
    // A picture: `width` x `height` pixels, `stride` bytes a row, 4 bytes a pixel, either the
    // renderer's native-endian ARGB or RGBA bytes. `owner` keeps the pixels alive until encoded.
    struct Picture {
        std::shared_ptr<const void> owner;
        const std::uint8_t* pixels = nullptr;
        int stride = 0, width = 0, height = 0;
        bool rgba = false;
        double time = 0;  // the run loop's clock
    };
    struct Counts {
        // Dropped: by a full queue, or left out of a burst of more pictures than display ticks.
        std::int64_t captured = 0, dropped = 0, encoded = 0;
        std::int64_t soundFrames = 0;  // at 48 kHz
        std::int64_t silencedSamples = 0;  // sound samples that were not finite
    };
    struct Result {
        bool ok = false;          // the clip is there and complete
        std::string clip;         // the clip, when one was made (also after a failure)
        double seconds = 0;
        std::string error;        // what went wrong, if anything
        Counts counts;
    };

    // None, with the reason, when the partial file cannot be made or locked.
    static std::shared_ptr<GameRecorder> start(Settings settings, double startTime, std::string* error);
    ~GameRecorder();
    GameRecorder(const GameRecorder&) = delete;
    GameRecorder& operator=(const GameRecorder&) = delete;

    // Why a picture or a block of sound is refused: `kind` names the rule (the same for repeats),
    // `why` says it in words.
    struct Refusal {
        std::string kind, why;
    };
    // Whether addPicture would take `picture` (its time included), without taking it.
    bool check(const Picture& picture, Refusal* refusal) const;
    // Main thread. False, with the reason in `refusal` when given, when the picture is refused (no
    // pixels, a side below 2 or above kMaxSide, a stride too short, a time that is not finite,
    // before the start or not after the last picture's, after the stop or a failure) or dropped
    // (the queue full: the kind stays empty). A picture of another size than the first is scaled
    // to the recording's size.
    bool addPicture(Picture picture, Refusal* refusal = nullptr);
    // Interleaved float samples; any rate in [kMinSoundRate, kMaxSoundRate] and up to
    // kMaxChannels (resampled to 48 kHz stereo). Any thread, one at a time. `at`: the clock time
    // of the block's first sample, when known: the sound is laid there (cut before the start,
    // silence before a late first block, the device's drift taken back), else it follows on.
    // False, with the reason, when refused, and also when some samples were not finite: the
    // block is then kept in its place with those samples silent (counted), not to be handed again.
    bool addSound(const float* samples, int frames, int rate, int channels, double at = -1, Refusal* refusal = nullptr);
    // Ends the recording at `endTime` (the run loop's clock; by default the last picture's end):
    // pictures are refused from now on, sound handed in before is kept, and both tracks end
    // there. `done` runs on the main queue with the result.
    void stop(std::function<void(Result)> done, double endTime = -1);
    // Runs on the main queue once if the encoder cannot go on (the disk is full): the
    // recording should be stopped; the clip keeps what was written.
    void setFailureHandler(std::function<void(const std::string&)> handler);

    Counts counts() const;
    double startTime() const { return start_; }
    bool stopped() const { return stopped_.load(); }
    const Settings& settings() const { return settings_; }

    struct Encoder;

private:
    GameRecorder(Settings settings, double startTime);

    Settings settings_;
    double start_;
    double lastTime_ = -1;  // the last picture's, main thread
    std::atomic<bool> stopped_{false};  // addSound reads it on the sound thread
    std::shared_ptr<Encoder> encoder_;
    std::unique_ptr<EncodeQueue> queue_;
};

}  // namespace sdk
