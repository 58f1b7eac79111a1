/*
 * Plays a sound file as if it were a microphone. load decodes it to mono floats at the recording
 * rate, and start launches a thread that hands the sink as many samples as the given clock says
 * are due. delivered_ is the position both in the sound and in the recording; past the end of the
 * sound, silence follows. stop joins the thread before it delivers the remainder itself, so two
 * calls to the sink never overlap.
 */
#include "sim/capture/VirtualMicrophone.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Thread.h"

#include <sndfile.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace sim {

namespace {

// A header's length is a claim; no sound holds more than this many samples per byte of file.
constexpr std::int64_t kSamplesPerByte = 64;
// The floor keeps short files usable: 1000 bytes at 64 samples each would allow only 64000
// samples, but the cap stays at 1048576.
constexpr std::int64_t kMinSampleCap = std::int64_t{1} << 20;
// The ceiling holds however large the file is: 134217728 samples, or 512 MiB as floats.
constexpr std::int64_t kMaxSamples = std::int64_t{1} << 27;

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Averages the channels of each frame into one sample. On failure mono may already hold part of
// the sound, so the caller must not use it.
bool decodeMono(const std::string& path, std::vector<float>& mono, int& rate, std::string* error) {
    std::string why;
    const int fd = fnd::RegularFile::open(path, nullptr, &why);
    if (fd < 0) return fail(error, why);
    struct stat st {};
    ::fstat(fd, &st);
    SF_INFO info{};
    // SF_TRUE hands the descriptor to libsndfile, so the sf_close in Closer closes it too.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) return fail(error, "not a readable sound file: " + path);
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000)
        return fail(error, "unsupported sound layout: " + path);
    const std::int64_t cap =
        std::min(kMaxSamples, std::max(kMinSampleCap, static_cast<std::int64_t>(st.st_size) * kSamplesPerByte));
    constexpr sf_count_t kChunk = 16384;
    std::vector<float> chunk(static_cast<std::size_t>(kChunk * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kChunk);
        if (got <= 0) break;
        // cap counts samples over all channels while mono holds one per frame, hence the division:
        // a cap of 1048576 allows 524288 stereo frames. The test comes before the chunk is added,
        // so mono does not pass the limit.
        if (static_cast<std::int64_t>(mono.size()) + got > cap / info.channels)
            return fail(error, "sound longer than its file can hold: " + path);
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += chunk[static_cast<std::size_t>(i * info.channels + c)];
            const float v = sum / static_cast<float>(info.channels);
            // Float files can hold NaN or infinity. Both become silence, since clamp would let a
            // NaN through.
            mono.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f);
        }
    }
    if (mono.empty()) return fail(error, "sound file holds no sound: " + path);
    rate = info.samplerate;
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
    // swr_get_out_samples gives an upper bound for this input, so the first conversion has room
    // for its whole output.
    std::vector<float> out(static_cast<std::size_t>(swr_get_out_samples(swr, static_cast<int>(sound.size()))) + 64);
    const auto* in = reinterpret_cast<const std::uint8_t*>(sound.data());
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    int n = swr_convert(swr, &o, static_cast<int>(out.size()), &in, static_cast<int>(sound.size()));
    std::size_t total = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Drain what the filter holds back.
    for (;;) {
        // With no room left, swr_convert would look the same as a drained filter and the tail
        // would be lost, so the buffer grows first.
        if (total >= out.size()) out.resize(out.size() + 4096);
        o = reinterpret_cast<std::uint8_t*>(out.data() + total);
        n = swr_convert(swr, &o, static_cast<int>(out.size() - total), nullptr, 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    swr_free(&swr);
    out.resize(total);
    sound = std::move(out);
    return !sound.empty() || fail(error, "cannot resample the sound");
}

}  // namespace

std::unique_ptr<VirtualMicrophone> VirtualMicrophone::load(const std::string& path, int rate, const fnd::Clock& clock,
                                                           std::string* error) {
    if (rate < 8000 || rate > 192000) {
        fail(error, "unsupported recording rate");
        return nullptr;
    }
    std::vector<float> sound;
    int fileRate = 0;
    // The || runs the resampler only after a successful decode, when fileRate is known to be at
    // least 1.
    if (!decodeMono(path, sound, fileRate, error) || !resample(sound, fileRate, rate, error)) return nullptr;
    return std::make_unique<VirtualMicrophone>(std::move(sound), rate, clock);
}

VirtualMicrophone::VirtualMicrophone(std::vector<float> sound, int rate, const fnd::Clock& clock)
    : sound_(std::move(sound)), rate_(rate), clock_(clock) {}

VirtualMicrophone::~VirtualMicrophone() { stop(); }

std::int64_t VirtualMicrophone::dueFrames() const {
    const double elapsed = clock_.now() - startedAt_;
    // A clock that has not moved, or has gone back, gives 0. Half a second at 48000 gives 24000.
    return elapsed > 0 ? static_cast<std::int64_t>(std::floor(elapsed * rate_)) : 0;
}

// Takes a total since start, not an amount, so a call with a number already reached does nothing.
// stop relies on this when the thread has got further than its target.
void VirtualMicrophone::deliverUpTo(std::int64_t frames) {
    std::vector<float> buffer(kBufferFrames);
    while (delivered_ < frames) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kBufferFrames, frames - delivered_));
        for (std::size_t i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(delivered_) + i;
            buffer[i] = at < sound_.size() ? sound_[at] : 0.0f;
        }
        sink_(buffer.data(), n);
        delivered_ += static_cast<std::int64_t>(n);
    }
}

bool VirtualMicrophone::start(Sink sink, std::string* error) {
    if (thread_) return true;
    sink_ = std::move(sink);
    startedAt_ = clock_.now();
    // A start after a stop begins the sound again from its first sample.
    delivered_ = 0;
    thread_ = fnd::Thread::create([this](fnd::Thread& self) {
        // Whole buffers only while running, so a buffer is never cut by the polling moment.
        while (!self.isCancelled()) {
            const std::int64_t due = dueFrames();
            // Rounds down to whole buffers: if kBufferFrames were 1024, 2500 due samples would
            // give 2048 and the other 452 would wait for a later turn.
            const std::int64_t whole = due - due % static_cast<std::int64_t>(kBufferFrames);
            if (whole > delivered_) deliverUpTo(whole);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    thread_->start();
    return true;
}

void VirtualMicrophone::stop() {
    if (!thread_) return;
    // Read before the join, so the time spent waiting for the thread does not lengthen the
    // recording.
    const std::int64_t target = dueFrames();
    thread_->cancel();
    thread_->join();
    thread_.reset();
    // The rest up to the moment of stopping, so the recording is as long as the clock says.
    deliverUpTo(target);
    sink_ = {};
}

}  // namespace sim
