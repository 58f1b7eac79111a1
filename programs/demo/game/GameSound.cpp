/*
 * Computes the game's music and two blips as 16-bit stereo samples and plays them as voices of the
 * sound device. The constructor makes the samples once; `startMusic` and `play` then only start
 * voices. The device knows a voice by its key, the address of a member here, and each new voice is
 * given the current pause state. With no device the sounds are not made and the calls only keep
 * that state.
 */
#include "programs/demo/game/GameSound.h"

#include "sdk/player/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace demo {

using namespace sdk;

namespace {

constexpr int kRate = SoundDevice::kRate;

// Stereo frames of `seconds`, each sample from wave(t) in -1..1.
std::shared_ptr<const std::vector<std::int16_t>> synth(double seconds, const std::function<double(double)>& wave) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    auto out = std::make_shared<std::vector<std::int16_t>>(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Clamping before the scaling keeps a wave that goes beyond 1 from overflowing 16 bits.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(wave(static_cast<double>(i) / kRate), -1.0, 1.0) * 32767));
        (*out)[2 * i] = (*out)[2 * i + 1] = v;
    }
    return out;
}

// A short rise and a longer fall, so that a blip starts and ends without a click.
double envelope(double t, double length) {
    const double attack = 0.005;
    if (t < attack) return t / attack;
    // For a length of 0.12 the level is 1 at 0.005 s, half at 0.0625 s and 0 at the end.
    return std::max(0.0, 1 - (t - attack) / (length - attack));
}

}  // namespace

GameSound::GameSound(std::shared_ptr<SoundDevice> device) : device_(std::move(device)) {
    if (!device_) return;
    constexpr double pi2 = 2 * std::numbers::pi;
    // Four bars of a bass line, 0.5 s a note.
    music_ = synth(4.0, [](double t) {
        static constexpr double notes[] = {110.0, 130.81, 146.83, 164.81, 146.83, 130.81, 110.0, 98.0};
        // At t = 1.2 the index is 2, so the note is 146.83 Hz. The envelope takes each note down
        // to silence, which also hides the seam of the loop.
        const double f = notes[static_cast<int>(t / 0.5) % 8];
        const double inNote = std::fmod(t, 0.5);
        return 0.12 * std::sin(pi2 * f * t) * envelope(inNote, 0.5);
    });
    jump_ = synth(0.12, [](double t) {
        // From 600 Hz to 1200 Hz: the phase of a linear sweep.
        const double phase = pi2 * (kLowestBlipHz * t + 0.5 * (1200 - kLowestBlipHz) / 0.12 * t * t);
        return 0.5 * std::sin(phase) * envelope(t, 0.12);
    });
    land_ = synth(0.16, [](double t) {
        const double f = t < 0.06 ? 1318.5 : 1760.0;
        return 0.45 * std::sin(pi2 * f * t) * envelope(t, 0.16);
    });
}

GameSound::~GameSound() {
    if (!device_) return;
    // The device is shared and may outlive this object, so voices are stopped while their keys are
    // still valid addresses.
    device_->stop(&musicKey_);
    for (auto& k : blipKeys_) device_->stop(&k);
}

void GameSound::startMusic() {
    if (!device_) return;
    device_->start(&musicKey_, music_, kRate, 2, 0, 1, true);
    device_->setPaused(&musicKey_, paused_);
}

void GameSound::play(Blip blip) {
    if (!device_) return;
    // Four keys taken in turn let four blips overlap; the fifth uses the first key again.
    const void* key = &blipKeys_[nextBlip_++ % 4];
    device_->start(key, blip == Blip::Jump ? jump_ : land_, kRate, 2, 0, 1);
    device_->setPaused(key, paused_);
}

void GameSound::setPaused(bool paused) {
    paused_ = paused;
    if (!device_) return;
    device_->setPaused(&musicKey_, paused);
    for (auto& k : blipKeys_) device_->setPaused(&k, paused);
}

}  // namespace demo
