/*
 * Captures sound from the default recording device through SDL and passes it to a sink as mono
 * float samples. start keeps the sink and opens the device, SDL then calls callback with each
 * filled buffer, and stop closes the device before letting the sink go. An open device holds one
 * reference on SDL's audio subsystem, which stop gives back.
 */
#include "sim/capture/SdlMicrophone.h"

#include "sim/media/SoundDevice.h"

namespace sim {

bool SdlMicrophone::available() {
    SoundDevice::quietDriverErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // The 1 asks for capture devices instead of playback ones. SDL returns -1 when it cannot list
    // them, which counts as none.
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
    // Stored before the device opens, because the callback reads it from SDL's audio thread.
    sink_ = std::move(sink);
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
    // SDL opens a device paused; no sound arrives until this call.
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
    if (len > 0 && mic->sink_)
        mic->sink_(reinterpret_cast<const float*>(stream), static_cast<std::size_t>(len) / sizeof(float));
}

}  // namespace sim
