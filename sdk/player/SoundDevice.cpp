/*
 * Mixes any number of voices, each under a caller's key, into 16-bit stereo at kRate. Blocks are
 * made either by SDL's audio thread through callback(), or by a run loop timer through mixDue();
 * both use mix() and then hand the block to the tap. The control methods change the voice map
 * under SDL's device lock, which keeps the callback out meanwhile. Streamed voices receive further
 * pieces through append(), which also takes back the played ones so that they are freed away from
 * the mixer.
 */
#include "sdk/player/SoundDevice.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(HOVREX_HAS_ALSA)
#include <alsa/asoundlib.h>
#endif

namespace sdk {

namespace {

#if defined(HOVREX_HAS_ALSA)
// Without a sound card ALSA prints a line per device it tries; the one line below says it all.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SoundDevice::quietDriverErrors() {
#if defined(HOVREX_HAS_ALSA)
    snd_lib_error_set_handler(&quietAlsa);
#endif
}

std::shared_ptr<SoundDevice> SoundDevice::open() {
    quietDriverErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fnd::Log::write(std::string("sound: no audio driver (") + SDL_GetError() + "); playing silent");
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SoundDevice::callback;
    // Made before the device is opened because SDL is given its address. Its id stays 0 until the
    // open succeeds, so on failure the destructor leaves SDL alone and the subsystem is quit here.
    auto device = std::shared_ptr<SoundDevice>(new SoundDevice(0));
    want.userdata = device.get();
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        fnd::Log::write(std::string("sound: no audio device (") + SDL_GetError() + "); playing silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->id_ = id;
    if (have.freq > 0 && have.samples > 0) device->bufferSeconds_ = static_cast<double>(have.samples) / have.freq;
    // SDL opens a device paused, so the callback first runs after the id and buffer length are
    // set.
    SDL_PauseAudioDevice(id, 0);
    return device;
}

// A device without SDL: its id stays 0, so the lock calls do nothing, and the sound goes only to
// the tap. The timer's function holds a weak pointer and so does not keep the device alive.
std::shared_ptr<SoundDevice> SoundDevice::openOnRunLoop() {
    auto device = std::shared_ptr<SoundDevice>(new SoundDevice(0));
    device->bufferSeconds_ = 1.0 / 60;
    device->startedAt_ = fnd::RunLoop::main().now();
    std::weak_ptr<SoundDevice> weak = device;
    device->timer_ = fnd::Timer::scheduledTimer(1.0 / 60, true, [weak](fnd::Timer&) {
        if (auto d = weak.lock()) d->mixDue();
    });
    return device;
}

// Counts from the start time rather than from the last tick, so rounding does not add up. At a
// rate of 48000, half a second elapsed with 23200 frames mixed leaves 800 due.
void SoundDevice::mixDue() {
    auto due = static_cast<std::int64_t>((fnd::RunLoop::main().now() - startedAt_) * kRate) - framesMixed_;
    if (due <= 0) return;
    // A clock that jumps (a new clock installed) is not a second of sound to make per second.
    if (due > kRate) {
        // The skipped frames count as mixed, so the total still matches the clock. At 48000,
        // 144000 due frames become 143200 skipped and 800 mixed.
        framesMixed_ += due - kRate / 60;
        due = kRate / 60;
    }
    std::vector<std::int16_t> block(static_cast<std::size_t>(due) * 2);
    mix(voices_, block.data(), static_cast<int>(due), nowNs());
    framesMixed_ += due;
    if (tap_) tap_(block.data(), static_cast<int>(due));
}

// Block times and position() must use one clock: the run loop's with a timer, otherwise the steady
// clock that callback() uses.
std::int64_t SoundDevice::nowNs() const {
    return timer_ ? static_cast<std::int64_t>(fnd::RunLoop::main().now() * 1e9) : steadyNs();
}

void SoundDevice::setTap(Tap tap) {
    SDL_LockAudioDevice(id_);
    tap_ = std::move(tap);
    SDL_UnlockAudioDevice(id_);
}

void SoundDevice::setPaused(const void* key, bool paused) {
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end()) it->second.paused = paused;
    SDL_UnlockAudioDevice(id_);
}

SoundDevice::~SoundDevice() {
    if (timer_) timer_->invalidate();
    if (id_ != 0) {
        // Closing waits for a running callback to finish, so the voices are destroyed only after
        // their last use.
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Positions count source frames and `step` is how many pass per output frame: 44100 Hz into 48000
// gives 0.91875, and a start at 1.5 s is frame 66150. Setting the mixed position as well lets
// position() answer before the first mix.
SoundDevice::Voice SoundDevice::voiceOf(std::shared_ptr<const std::vector<std::int16_t>> samples, int rate, int channels,
                                        double fromSeconds, float volume) const {
    Voice v;
    v.samples = std::move(samples);
    v.channels = channels;
    v.step = static_cast<double>(rate) / kRate;
    v.position = std::max(0.0, fromSeconds) * rate;
    v.volume = volume;
    v.rate = rate;
    v.mixedPosition = v.position;
    v.mixedAtNs = nowNs();
    return v;
}

void SoundDevice::put(const void* key, Voice v) {
    // On the run loop, what fell due before now is mixed first, so that the voice starts where
    // the clock is rather than at the start of the next block (up to a tick early).
    if (timer_) mixDue();
    // The voice it replaces is let go outside the lock, as stop() does.
    Voice old;
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end()) old = std::move(it->second);
    voices_[key] = std::move(v);
    SDL_UnlockAudioDevice(id_);
}

void SoundDevice::start(const void* key, std::shared_ptr<const std::vector<std::int16_t>> samples, int rate,
                        int channels, double fromSeconds, float volume, bool loops) {
    if (!samples || rate <= 0 || channels <= 0) return;
    Voice v = voiceOf(std::move(samples), rate, channels, fromSeconds, volume);
    v.loops = loops;
    put(key, std::move(v));
}

void SoundDevice::startStream(const void* key, std::shared_ptr<const std::vector<std::int16_t>> first,
                              double firstSeconds, int rate, int channels, double fromSeconds, float volume) {
    if (!first || rate <= 0 || channels <= 0) return;
    Voice v = voiceOf(std::move(first), rate, channels, fromSeconds, volume);
    v.base = std::max(0.0, firstSeconds) * rate;
    // `base` is the frame at which the current piece begins, and a start before it moves up to it:
    // at 48000 Hz, a piece from 10 s asked for at 9.5 s starts at frame 480000.
    v.position = v.mixedPosition = std::max(v.base, v.position);
    v.streamed = true;
    v.complete = false;
    v.spent.reserve(16);  // the mixer's hand-back should not allocate
    put(key, std::move(v));
}

// A null or empty piece marks the end of the stream. For a key that is absent or not streamed,
// nothing happens.
void SoundDevice::append(const void* key, std::shared_ptr<const std::vector<std::int16_t>> piece) {
    std::vector<std::shared_ptr<const std::vector<std::int16_t>>> release;
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end() && it->second.streamed) {
        Voice& v = it->second;
        if (piece && !piece->empty()) v.next.push_back(std::move(piece));
        else v.complete = true;
        // The played pieces are freed when `release` goes, after the unlock. The swap leaves
        // `spent` without capacity, hence the new reserve.
        release.swap(v.spent);
        v.spent.reserve(16);
    }
    SDL_UnlockAudioDevice(id_);
}

// Calls `f` with the lock held, so it should stay short. Empty when the key has no voice, as after
// mix() has removed one that ended.
std::optional<double> SoundDevice::measure(const void* key, const std::function<double(const Voice&)>& f) const {
    std::optional<double> value;
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end()) value = f(it->second);
    SDL_UnlockAudioDevice(id_);
    return value;
}

// The end, on the sound's own timeline, of the current and queued pieces: base 480000 plus two
// pieces of 48000 frames at 48000 Hz gives 12 s.
std::optional<double> SoundDevice::bufferedUntil(const void* key) const {
    return measure(key, [](const Voice& v) {
        std::size_t frames = v.samples->size() / static_cast<std::size_t>(v.channels);
        for (const auto& p : v.next) frames += p->size() / static_cast<std::size_t>(v.channels);
        return (v.base + static_cast<double>(frames)) / v.rate;
    });
}

void SoundDevice::setVolume(const void* key, float volume) {
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end()) it->second.volume = volume;
    SDL_UnlockAudioDevice(id_);
}

void SoundDevice::stop(const void* key) {
    // The samples are let go outside the lock: freeing a long track is not work for the mixer.
    Voice release;
    SDL_LockAudioDevice(id_);
    if (auto it = voices_.find(key); it != voices_.end()) {
        release = std::move(it->second);
        voices_.erase(it);
    }
    SDL_UnlockAudioDevice(id_);
}

std::optional<double> SoundDevice::position(const void* key) const {
    return measure(key, [this](const Voice& v) {
        // The mix runs a buffer ahead; between mixes the sound moves on at its own rate, but
        // never past what the last mix wrote (a stream that ran dry stays where it is).
        const double since = v.paused ? 0.0 : std::clamp((nowNs() - v.mixedAtNs) * 1e-9, 0.0, bufferSeconds_);
        return std::min(v.mixedPosition / v.rate + since, v.position / v.rate);
    });
}

// The player's address is the key, so the same object must be passed to playerDidStop().
void SoundDevice::playerDidStart(const av::AudioPlayer& player, double fromSeconds) {
    start(&player, player.samples(), player.sampleRate(), player.numberOfChannels(), fromSeconds,
          player.volume());
}

void SoundDevice::playerDidStop(const av::AudioPlayer& player) { stop(&player); }

// Sums in float so that loud voices do not overflow before the clamp: two samples of 30000 make
// 60000 and come out as 32767. Frames are picked by rounding the position down, without
// interpolation, so a step of 0.5 plays each frame twice.
void SoundDevice::mix(std::map<const void*, Voice>& voices, std::int16_t* out, int frames, std::int64_t nowNs) {
    std::vector<float> acc(static_cast<std::size_t>(frames) * 2, 0.0f);
    for (auto it = voices.begin(); it != voices.end();) {
        Voice& v = it->second;
        // Notes where this block begins, for position(); done for paused voices too.
        v.mixedPosition = v.position;
        v.mixedAtNs = nowNs;
        if (v.paused) {
            ++it;
            continue;
        }
        bool ended = false;
        for (int i = 0; i < frames; ++i) {
            std::size_t total = v.samples->size() / static_cast<std::size_t>(v.channels);
            auto at = static_cast<std::size_t>(std::max(0.0, v.position - v.base));
            // A streamed sound moves on to its next piece; out of pieces it waits, or ends once
            // the last has played.
            while (at >= total && !v.next.empty()) {
                // The position keeps counting over the whole stream and only `base` moves. At
                // position 48000.4 with a first piece of 48000 frames, the next piece starts at
                // its frame 0.
                v.base += static_cast<double>(total);
                v.spent.push_back(std::move(v.samples));
                v.samples = std::move(v.next.front());
                v.next.pop_front();
                total = v.samples->size() / static_cast<std::size_t>(v.channels);
                at = static_cast<std::size_t>(std::max(0.0, v.position - v.base));
            }
            // A looping sound is whole in `samples` (never streamed): it starts again.
            if (at >= total && v.loops && total > 0) {
                // Subtracting the length keeps the fraction: a 100-frame loop at 100.5 goes on at
                // 0.5.
                v.position -= static_cast<double>(total);
                at = static_cast<std::size_t>(v.position);
            }
            // The rest of the block gets nothing from this voice. A stream still expecting pieces
            // stays in the map at its position; other voices are removed.
            if (at >= total) {
                ended = !v.streamed || v.complete;
                break;
            }
            // Samples are interleaved; mono feeds both sides, and channels after the second are
            // not used.
            const std::int16_t* f = &(*v.samples)[at * v.channels];
            const float l = f[0], r = v.channels > 1 ? f[1] : f[0];
            acc[2 * i] += l * v.volume;
            acc[2 * i + 1] += r * v.volume;
            v.position += v.step;
        }
        it = ended ? voices.erase(it) : std::next(it);
    }
    for (std::size_t i = 0; i < acc.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768.0f, 32767.0f));
}

// SDL calls this on its audio thread with the device lock held. `len` is in bytes, four to a
// stereo frame, so 4096 bytes are 1024 frames.
void SoundDevice::callback(void* self, Uint8* stream, int len) {
    auto* d = static_cast<SoundDevice*>(self);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    mix(d->voices_, out, len / 4, steadyNs());
    if (d->tap_) d->tap_(out, len / 4);
}

}  // namespace sdk
