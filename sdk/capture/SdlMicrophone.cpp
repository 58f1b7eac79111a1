#include "sdk/capture/SdlMicrophone.h"

#include "sdk/player/SoundDevice.h"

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
    const std::size_t count = static_cast<std::size_t>(len) / sizeof(float);
    if (!mic->delivered_) {
        mic->delivered_ = true;
        // This buffer is the sound of the moments just before now; the time before it is silence.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - mic->startedAt_).count();
        const auto gap = static_cast<std::ptrdiff_t>(waited * mic->rate_) - static_cast<std::ptrdiff_t>(count);
        if (gap > 0 && gap < 10 * mic->rate_) {
            const std::vector<float> silence(static_cast<std::size_t>(gap), 0.0f);
            mic->sink_(silence.data(), silence.size());
        }
    }
    mic->sink_(reinterpret_cast<const float*>(stream), count);
}

}  // namespace sdk
