#pragma once
#include "sdk/capture/AudioSource.h"

#include <chrono>
#include <cstdint>

#include <SDL.h>

namespace sdk {

// The machine's default capture device through SDL, paced by the device itself. A sound server
// takes a moment to start delivering; that moment is given as silence, so the recording starts
// when start() was called and lasts as long as the real time it ran.
class SdlMicrophone final : public AudioSource {
public:
    // Whether SDL reports a capture device (false on a machine without sound).
    static bool available();

    explicit SdlMicrophone(int rate) : rate_(rate) {}
    ~SdlMicrophone() override;
    SdlMicrophone(const SdlMicrophone&) = delete;
    SdlMicrophone& operator=(const SdlMicrophone&) = delete;

    int rate() const override { return rate_; }
    bool start(Sink sink, std::string* error) override;
    void stop() override;

private:
    static void callback(void* self, Uint8* stream, int len);

    int rate_;
    Sink sink_;
    // When start() asked for sound, and whether the device has delivered since (its thread).
    std::chrono::steady_clock::time_point startedAt_;
    bool delivered_ = false;
    // The device's thread: frames handed on (the silence included) and when the first came.
    std::int64_t handed_ = 0;
    double firstAt_ = 0;
    SDL_AudioDeviceID id_ = 0;
};

}  // namespace sdk
