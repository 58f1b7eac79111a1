#pragma once
#include "sdk/capture/AvOwned.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

// Lays the sound of a recording on its timeline: blocks of interleaved float samples at any rate
// and channel count come out as planar stereo (or mono) at one rate, each where its clock time
// says.
// A block stamped before the start is cut there; a first block after it starts after silence.
// The sound device's clock is not the run loop's: the stamps of later blocks are compared with
// where the sound has got to, and a drift of a few milliseconds is taken back by resampling a
// little faster or slower (at most 1 %), never by a jump; only a gap of a fifth of a second or
// more (a device that stalled or restarted) is filled with silence or skipped, with short fades
// so that it does not click. Unstamped blocks follow on. Samples that are not finite become
// silence and are counted. One thread at a time.
class SoundTimeline {
public:
    // `channels`: 2, or 1 for mono (right() then holds silence).
    explicit SoundTimeline(double start, int rate = 48000, int channels = 2);

    // False with the reason when the block cannot be converted (the timeline goes on).
    bool add(const float* samples, int frames, int rate, int channels, double at, std::string* error);
    // What the resampler still holds, at the end.
    void flush();
    // At the end: flushes, then cuts or pads with silence so that `frames` have been laid in all
    // (the sound ends when the recording does).
    void endAt(std::int64_t frames);

    // Samples laid out and not yet taken, per channel; take() removes the first `n`.
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }
    void take(std::size_t n);

    struct Counts {
        std::int64_t frames = 0;           // laid on the timeline, silence included
        std::int64_t cut = 0;              // input frames before the start or skipped
        std::int64_t padded = 0;           // frames of silence put in gaps
        std::int64_t corrected = 0;        // frames taken out (or put in) by resampling
        std::int64_t nonFinite = 0;        // samples that were not finite
    };
    const Counts& counts() const { return counts_; }
    // Where the next sample lands, in frames from the start (what the resampler holds included).
    double position() const;
    // The smoothed difference between where the sound is and where its stamps say, in seconds.
    double drift() const { return drift_ / rate_; }

private:
    bool reconfigure(int rate, int channels, std::string* error);
    void convert(const float* samples, int frames, int compensate);
    void pad(std::int64_t frames);
    void fadeIn(std::size_t from);

    double start_;
    int rate_;
    int outChannels_;
    SwrPtr swr_;
    int inRate_ = 0, inChannels_ = 0;
    std::vector<float> left_, right_, clean_;
    std::int64_t taken_ = 0;
    bool started_ = false;
    double drift_ = 0;
    int stamped_ = 0;
    Counts counts_;
};

}  // namespace sdk
