/*
 * Plays a sound file as if it were being heard live. load() decodes it to mono, refuses an
 * over-long one and resamples it; start() then launches a thread that polls the clock and hands
 * the sink each full buffer that has fallen due. stop() joins that thread and delivers the
 * remainder itself, on the caller's thread. One counter, delivered_, is at once the position in
 * the sound, the source of each buffer's stamp and the measure of what is still owed.
 */
#include "sdk/capture/VirtualMicrophone.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioPlayer.h"
#include "platform/foundation/Thread.h"


extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace sdk {

namespace {

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The platform's guarded decode (regular files only, lengths checked against the file's size),
// mixed down to mono.
bool decodeMono(const std::string& path, std::vector<float>& mono, int& rate, std::string* error) {
    const auto sound = av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), error);
    if (!sound) return false;
    const auto& samples = *sound->samples();
    const int channels = sound->numberOfChannels();
    mono.reserve(samples.size() / static_cast<std::size_t>(channels));
    // Stops before an incomplete last group: five samples of a stereo sound give two mono values,
    // and the fifth is left out.
    for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= samples.size(); i += static_cast<std::size_t>(channels)) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += static_cast<float>(samples[i + static_cast<std::size_t>(c)]) / 32768.0f;
        mono.push_back(std::clamp(sum / static_cast<float>(channels), -1.0f, 1.0f));
    }
    if (mono.empty()) return fail(error, "sound file holds no sound: " + path);
    rate = sound->sampleRate();
    return true;
}

bool resample(std::vector<float>& sound, int from, int to, std::string* error) {
    if (from == to) return true;
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, to, &mono, AV_SAMPLE_FMT_FLT, from, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return fail(error, "cannot resample the sound");
    }
    // The resampler's estimate is an upper bound for this call; the drain below grows the buffer
    // if it needs more.
    std::vector<float> out(static_cast<std::size_t>(swr_get_out_samples(swr, static_cast<int>(sound.size()))) + 64);
    const auto* in = reinterpret_cast<const std::uint8_t*>(sound.data());
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    int n = swr_convert(swr, &o, static_cast<int>(out.size()), &in, static_cast<int>(sound.size()));
    std::size_t total = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Drain what the filter holds back.
    for (;;) {
        // There must be room before each drain call: with none, the call would return 0, which
        // looks like the end, and the tail would be lost.
        if (total >= out.size()) out.resize(out.size() + 4096);
        o = reinterpret_cast<std::uint8_t*>(out.data() + total);
        n = swr_convert(swr, &o, static_cast<int>(out.size() - total), nullptr, 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    swr_free(&swr);
    out.resize(total);
    // The filter rings past full scale on steep edges; a microphone never gives more than it.
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
    sound = std::move(out);
    return !sound.empty() || fail(error, "cannot resample the sound");
}

}  // namespace

std::unique_ptr<VirtualMicrophone> VirtualMicrophone::load(const std::string& path, int rate, const fnd::Clock& clock,
                                                           std::string* error) {
    // Checked before the file is touched; the rate later divides frame counts into stamps, so it
    // must not be zero.
    if (rate < 8000 || rate > 192000) {
        fail(error, "unsupported recording rate");
        return nullptr;
    }
    std::vector<float> sound;
    int fileRate = 0;
    if (!decodeMono(path, sound, fileRate, error)) return nullptr;
    // Resampling multiplies the length by the rates' ratio: a few kilobytes at 1 Hz would become
    // gigabytes at the recorder's rate.
    const double seconds = static_cast<double>(sound.size()) / fileRate;
    if (seconds > kMaxSeconds) {
        fail(error, "the sound file lasts " + fnd::numberText(seconds) + " s; a microphone plays at most " +
                        fnd::numberText(kMaxSeconds) + " s: " + path);
        return nullptr;
    }
    if (!resample(sound, fileRate, rate, error)) return nullptr;
    return std::make_unique<VirtualMicrophone>(std::move(sound), rate, clock);
}

// The clock is held by reference and must outlive this object.
VirtualMicrophone::VirtualMicrophone(std::vector<float> sound, int rate, const fnd::Clock& clock)
    : sound_(std::move(sound)), rate_(rate), clock_(clock) {}

// Stopping may still call the sink with the last frames, so whatever the sink uses must be alive
// here.
VirtualMicrophone::~VirtualMicrophone() { stop(); }

// Frames that should have been heard since start(), rounded down: 0.25 s at 48000 Hz is 12000. A
// clock that has stepped back gives 0, not a negative count.
std::int64_t VirtualMicrophone::dueFrames() const {
    const double elapsed = clock_.now() - startedAt_;
    return elapsed > 0 ? static_cast<std::int64_t>(std::floor(elapsed * rate_)) : 0;
}

// Does nothing when `frames` is already reached. The buffer is reused between calls to the sink,
// so its pointer holds good only during the call.
void VirtualMicrophone::deliverUpTo(std::int64_t frames) {
    std::vector<float> buffer(kBufferFrames);
    while (delivered_ < frames) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kBufferFrames, frames - delivered_));
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(delivered_) + i;
            buffer[i] = at < sound_.size() ? sound_[at] : 0.0f;
        }
        // The stamp comes from the frame count, not the clock, so polling jitter does not reach
        // it: after 3072 frames at 48000 Hz it is 0.064 s.
        sink_(buffer.data(), n, static_cast<double>(delivered_) / rate_);
        delivered_ += static_cast<std::int64_t>(n);
    }
}

// While already running this returns true and keeps the first sink; the new one is ignored.
bool VirtualMicrophone::start(Sink sink, std::string* /*error*/) {
    if (thread_) return true;
    sink_ = std::move(sink);
    startedAt_ = clock_.now();
    delivered_ = 0;
    thread_ = fnd::Thread::create([this](fnd::Thread& self) {
        // Whole buffers only while running, so a buffer is never cut by the polling moment.
        while (!self.isCancelled()) {
            const std::int64_t due = dueFrames();
            // With 2500 frames due, 2048 are delivered and 452 wait for a later pass.
            const std::int64_t whole = due - due % static_cast<std::int64_t>(kBufferFrames);
            if (whole > delivered_) deliverUpTo(whole);
            // Shorter than one buffer even at 192000 Hz (about 5.3 ms); a late wake-up is made
            // good by delivering several buffers at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    thread_->start();
    return true;
}

void VirtualMicrophone::stop() {
    if (!thread_) return;
    // Taken before the join, so time spent waiting for the thread adds no sound.
    const std::int64_t target = dueFrames();
    thread_->cancel();
    thread_->join();
    thread_.reset();
    // The rest up to the moment of stopping, so the recording is as long as the clock says.
    deliverUpTo(target);
    // Let go only after the last delivery; a later start() brings a new sink and plays from the
    // beginning.
    sink_ = {};
}

}  // namespace sdk
