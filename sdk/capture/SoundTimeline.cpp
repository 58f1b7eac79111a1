/*
 * Places stamped blocks of sound on a timeline counted in output frames and resamples them to its
 * rate. add() makes a block finite, has reconfigure() match the resampler to its format, then
 * compares the stamp with position() to choose between silence, skipping and a slight change of
 * speed before convert() appends to left_ and right_. The two vectors stay equally long, and
 * counts_.frames keeps the total laid, so take() can empty them without moving the timeline.
 * flush() or endAt() is needed at the end to get out what the resampler holds.
 */
#include "sdk/capture/SoundTimeline.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

// A stamp this far from where the sound has got to is a gap, filled or skipped at once.
constexpr double kGapSeconds = 0.2;
// Drift below this is left alone (stamps jitter by a callback's period).
constexpr double kDeadbandSeconds = 0.001;
// The share of the smoothed drift taken back per block, and the most a block is stretched.
constexpr double kGain = 0.1;
constexpr double kMostStretch = 0.01;
// Blocks averaged into the drift estimate (an exponential mean's weight).
constexpr double kSmoothing = 0.1;
constexpr double kFadeSeconds = 0.002;

}  // namespace

SoundTimeline::SoundTimeline(double start, int rate, int channels)
    : start_(start), rate_(rate), outChannels_(channels == 1 ? 1 : 2) {}

// Samples already taken still count here; swr_get_delay() gives what the resampler holds in frames
// of the output rate.
double SoundTimeline::position() const {
    const double held = swr_ ? static_cast<double>(swr_get_delay(swr_.get(), rate_)) : 0.0;
    return static_cast<double>(counts_.frames) + held;
}

void SoundTimeline::take(std::size_t n) {
    n = std::min(n, left_.size());
    left_.erase(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(n));
    right_.erase(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(n));
    taken_ += static_cast<std::int64_t>(n);
}

bool SoundTimeline::reconfigure(int rate, int channels, std::string* error) {
    if (swr_ && rate == inRate_ && channels == inChannels_) return true;
    // The old resampler's remainder must be laid before sound of the new format. flush() also
    // drops the resampler, so after a failure below swr_ is null and the next block tries again.
    flush();
    SwrContext* s = nullptr;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, outChannels_);
    const bool made = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_FLTP, rate_, &in, AV_SAMPLE_FMT_FLT, rate, 0,
                                          nullptr) >= 0;
    SwrPtr owned(s);
    // Resampling always on, so that its speed can be nudged even at the same rate.
    if (!made || av_opt_set_int(s, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(s) < 0) {
        if (error) *error = "cannot convert sound at " + std::to_string(rate) + " Hz";
        return false;
    }
    swr_ = std::move(owned);
    inRate_ = rate;
    inChannels_ = channels;
    return true;
}

void SoundTimeline::convert(const float* samples, int frames, int compensate) {
    if (compensate != 0) {
        // The change is spread over the block's own output: 441 frames at 44100 Hz make a distance
        // of 480 at 48000 Hz. A negative `compensate` takes frames out and so raises `corrected`.
        const int distance = static_cast<int>(static_cast<std::int64_t>(frames) * rate_ / inRate_);
        if (distance > 0 && swr_set_compensation(swr_.get(), compensate, distance) >= 0)
            counts_.corrected += -compensate;
    }
    const int room = swr_get_out_samples(swr_.get(), frames) + frames / 50 + 64;
    const std::size_t end = left_.size();
    left_.resize(end + room);
    right_.resize(end + room);
    // In mono right_ gets no output and keeps the zeros that resize() gave it.
    std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left_.data() + end),
                            outChannels_ == 2 ? reinterpret_cast<std::uint8_t*>(right_.data() + end) : nullptr};
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    // Null input makes swr give out what it still holds; an error counts as no frames.
    const int got = std::max(0, swr_convert(swr_.get(), out, room, samples ? in : nullptr, frames));
    left_.resize(end + got);
    right_.resize(end + got);
    counts_.frames += got;
}

void SoundTimeline::flush() {
    if (!swr_) return;
    convert(nullptr, 0, 0);
    swr_.reset();
}

void SoundTimeline::endAt(std::int64_t frames) {
    flush();
    const std::int64_t over = counts_.frames - frames;
    if (over < 0) return pad(-over);
    // Only samples not yet taken can be cut; frames already handed out stay counted.
    const auto cut = static_cast<std::size_t>(std::min<std::int64_t>(over, static_cast<std::int64_t>(left_.size())));
    left_.resize(left_.size() - cut);
    right_.resize(right_.size() - cut);
    counts_.frames -= static_cast<std::int64_t>(cut);
}

void SoundTimeline::pad(std::int64_t frames) {
    if (frames <= 0) return;
    // What was laid last falls to silence rather than stopping dead.
    const std::size_t fade = std::min<std::size_t>(left_.size(), static_cast<std::size_t>(kFadeSeconds * rate_));
    for (std::size_t i = 0; i < fade; ++i) {
        // With 96 frames (2 ms at 48000 Hz) the gain goes from 96/97 down to 1/97.
        const float g = static_cast<float>(fade - i) / static_cast<float>(fade + 1);
        left_[left_.size() - fade + i] *= g;
        right_[right_.size() - fade + i] *= g;
    }
    left_.resize(left_.size() + static_cast<std::size_t>(frames), 0.0f);
    right_.resize(right_.size() + static_cast<std::size_t>(frames), 0.0f);
    counts_.frames += frames;
    counts_.padded += frames;
}

void SoundTimeline::fadeIn(std::size_t from) {
    const std::size_t fade = std::min<std::size_t>(left_.size() - std::min(from, left_.size()),
                                                   static_cast<std::size_t>(kFadeSeconds * rate_));
    for (std::size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
        left_[from + i] *= g;
        right_[from + i] *= g;
    }
}

bool SoundTimeline::add(const float* samples, int frames, int rate, int channels, double at, std::string* error) {
    if (!samples || frames <= 0 || channels <= 0) return true;
    // Silence in place of what is not a number, so that the encoder never sees it.
    const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    const float* in = samples;
    if (!std::all_of(samples, samples + n, [](float s) { return std::isfinite(s); })) {
        clean_.assign(samples, samples + n);
        for (float& s : clean_)
            if (!std::isfinite(s)) s = 0.0f, ++counts_.nonFinite;
        in = clean_.data();
    }
    if (!reconfigure(rate, channels, error)) return false;
    int skip = 0, compensate = 0;
    bool jumped = false;
    if (at >= 0) {
        // In frames of the timeline: where the stamp puts this block, and where the sound is.
        const double due = (at - start_) * rate_;
        // Positive when the sound has got further than the stamp. With start 10, a first block
        // stamped 10.5 at 48000 Hz is due at frame 24000, so `late` is -24000 and that much
        // silence is laid.
        const double late = position() - due;
        if (!started_ || std::abs(late) >= kGapSeconds * rate_) {
            // `skip` counts input frames: being 480 frames late at 48000 Hz drops 441 of a 44100
            // Hz block, and never more than the block has.
            if (late > 0) skip = static_cast<int>(std::min<double>(frames, std::llround(late * rate / rate_)));
            else pad(std::llround(-late));
            jumped = started_ || late > 0;
            // The jump has settled the difference, so the average starts afresh from the next
            // stamped block.
            drift_ = 0;
            stamped_ = 0;
        } else {
            drift_ = stamped_++ == 0 ? late : drift_ + kSmoothing * (late - drift_);
            if (std::abs(drift_) > kDeadbandSeconds * rate_) {
                // For 1024 frames at 48000 Hz on both sides the limit is 10.24: a drift of 96
                // frames asks for -9.6, rounded to 10 frames taken out.
                const double most = kMostStretch * frames * rate_ / rate;
                compensate = static_cast<int>(std::llround(std::clamp(-kGain * drift_, -most, most)));
            }
        }
    }
    started_ = true;
    counts_.cut += skip;
    if (skip >= frames) return true;
    const std::size_t from = left_.size();
    convert(in + static_cast<std::size_t>(skip) * channels, frames - skip, compensate);
    if (jumped) fadeIn(from);
    return true;
}

}  // namespace sdk
