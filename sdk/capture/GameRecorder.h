#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace sdk {

// Records the game: pictures and sound handed in as the game shows and plays them go through a
// bounded queue to an encoder on its own thread (H.264 + AAC through Mp4Writer). While
// recording the file is a fragmented MP4 written a second at a time and locked, so that a crash
// loses at most the last fragment and the next start can tell a dead recording from a live one;
// at stop it becomes an ordinary clip with its index first. The main thread never waits for the
// encoder: a picture that finds the queue full is dropped and counted.
class GameRecorder {
public:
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
        std::int64_t captured = 0, dropped = 0, encoded = 0;
        std::int64_t soundFrames = 0;  // at 48 kHz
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

    // Main thread. False when the picture was dropped (queue full, before the start, after the
    // stop, or after a failure).
    bool addPicture(Picture picture);
    // Interleaved float samples; any rate and channel count (resampled to 48 kHz stereo). Any
    // thread, one at a time. `at`: the clock time of the block's first sample, when known; the
    // sound then starts there (silence before it), else it follows on from the start.
    void addSound(const float* samples, int frames, int rate, int channels, double at = -1);
    // Ends the recording: pictures are refused from now on, sound handed in before is kept.
    // `done` runs on the main queue with the result.
    void stop(std::function<void(Result)> done);
    // Runs on the main queue once if the encoder cannot go on (the disk is full): the
    // recording should be stopped; the clip keeps what was written.
    void setFailureHandler(std::function<void(const std::string&)> handler);

    Counts counts() const;
    double startTime() const { return start_; }
    bool stopped() const { return stopped_; }
    const Settings& settings() const { return settings_; }

    struct Encoder;

private:
    GameRecorder(Settings settings, double startTime);

    Settings settings_;
    double start_;
    bool stopped_ = false;
    std::shared_ptr<Encoder> encoder_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
};

}  // namespace sdk
