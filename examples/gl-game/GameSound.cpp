/*
 * Synthesises stereo float blocks and hands each one to the SDL queue and, during a recording, to
 * the recorder. The running frame counter is the time base for the notes, so the waves continue
 * unbroken from one block to the next.
 */
#include "GameSound.h"

#include "host/Hovrex.h"

#include <algorithm>
#include <cmath>

GameSound::GameSound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    // No format changes are allowed, so SDL converts if the hardware differs and mix can rely on
    // kRate and two floats per frame. A device opens paused, hence the call after it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_) SDL_PauseAudioDevice(device_, 0);
}

GameSound::~GameSound() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void GameSound::setPaused(bool paused) {
    paused_ = paused;
    if (device_) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
        // Sound already queued would otherwise play on resuming.
        if (paused) SDL_ClearQueuedAudio(device_);
    }
}

void GameSound::mix(double seconds) {
    if (paused_) return;
    // Without a device the sound follows the frames; with one, its queue is kept about three
    // frames ahead, so a device that plays late is not flooded.
    owed_ += seconds * kRate;
    // The fraction is carried over: 0.0167 s is 801.6 frames, so 801 are mixed and 0.6 stays owed.
    int frames = static_cast<int>(owed_);
    // The target is 2400 frames, or 50 ms; with 1600 still queued, 800 are mixed.
    if (device_) frames = std::max(0, kRate / 20 - static_cast<int>(SDL_GetQueuedAudioSize(device_) / (2 * sizeof(float))));
    owed_ = device_ ? 0 : owed_ - frames;
    if (frames <= 0) return;
    block_.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    static constexpr double kNotes[] = {220.0, 277.18, 329.63, 440.0};
    for (int i = 0; i < frames; ++i, ++frame_) {
        const double t = static_cast<double>(frame_) / kRate;
        // The note changes every 12000 frames, a quarter of a second.
        const double note = kNotes[(frame_ / (kRate / 4)) % 4];
        double s = 0.08 * std::sin(2 * M_PI * note * t) * (0.6 + 0.4 * std::cos(2 * M_PI * 4 * t));
        // Fades linearly from 0.3 to nothing over 4000 frames.
        if (blipLeft_ > 0) {
            s += 0.3 * std::sin(2 * M_PI * 1320 * t) * blipLeft_ / (kRate / 12.0);
            --blipLeft_;
        }
        block_[static_cast<std::size_t>(i) * 2] = block_[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(s);
    }
    if (device_) SDL_QueueAudio(device_, block_.data(), static_cast<Uint32>(block_.size() * sizeof(float)));
    if (Hovrex::isRecording()) Hovrex::recordSound(block_.data(), frames, kRate, 2);
}
