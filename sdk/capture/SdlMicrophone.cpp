#include "sdk/capture/SdlMicrophone.h"

#include "sdk/player/SoundDevice.h"

#include <algorithm>
#include <vector>

namespace sdk {

bool SdlMicrophone::available() {
    SoundDevice::quietDriverErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const bool any = SDL_GetNumAudioDevices(1) > 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return any;
}

SdlMicrophone::~SdlMicrophone() { stop(); }

bool SdlMicrophone::start(Sink sink, std::string* error) {
    if (id_ != 0) return true;
    SoundDevice::quietDriverErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio driver (") + SDL_GetError() + ")";
        return false;
    }
    sink_ = std::move(sink);
    startedAt_ = std::chrono::steady_clock::now();
    delivered_ = false;
    handed_ = 0;
    firstAt_ = 0;
    SDL_AudioSpec want{}, have{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SdlMicrophone::callback;
    want.userdata = this;
    // No changes allowed: SDL converts whatever the device gives to mono float at our rate.
    id_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (id_ == 0) {
        if (error) *error = std::string("no capture device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sink_ = {};
        return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
}

void SdlMicrophone::stop() {
    if (id_ == 0) return;
    // Closing waits for a running callback, so the sink is quiet afterwards.
    SDL_CloseAudioDevice(id_);
    id_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sink_ = {};
}

void SdlMicrophone::callback(void* self, Uint8* stream, int len) {
    auto* mic = static_cast<SdlMicrophone*>(self);
    if (len <= 0 || !mic->sink_) return;
    std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
    const float* samples = reinterpret_cast<const float*>(stream);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - mic->startedAt_).count();
    if (!mic->delivered_) {
        mic->delivered_ = true;
        mic->firstAt_ = now;
        // This buffer is the sound of the moments just before now; the time before it is silence.
        const auto gap = static_cast<std::ptrdiff_t>(now * mic->rate_) - static_cast<std::ptrdiff_t>(count);
        if (gap > 0 && gap < 10 * mic->rate_) {
            const std::vector<float> silence(static_cast<std::size_t>(gap), 0.0f);
            mic->sink_(silence.data(), silence.size(), 0.0);
            mic->handed_ += gap;
        }
    }
    // A server that starts late may then hand over what it had queued in a burst: that sound is
    // older than the silence standing for it, and would make the file outlast the real time it
    // ran. In the first second after the device started delivering, what runs ahead of the
    // real clock (by more than a buffer) is dropped.
    if (now - mic->firstAt_ < 1.0) {
        const auto due = static_cast<std::int64_t>(now * mic->rate_) + static_cast<std::int64_t>(count);
        const std::int64_t ahead = mic->handed_ + static_cast<std::int64_t>(count) - due;
        if (ahead > 0) {
            const std::size_t drop = std::min(count, static_cast<std::size_t>(ahead));
            samples += drop;
            count -= drop;
        }
    }
    if (count == 0) return;
    // Heard over the buffer's length up to now (a first one may start before start()).
    mic->sink_(samples, count, now - static_cast<double>(count) / mic->rate_);
    mic->handed_ += static_cast<std::int64_t>(count);
}

}  // namespace sdk
