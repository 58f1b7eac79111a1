#pragma once
#include <SDL.h>

#include <vector>

// The game's own sound, mixed on the game's thread a frame at a time: a soft arpeggio and a
// blip at every landing, queued to an SDL audio device (when there is one) and handed to the
// recording while it records (Hovrex::recordSound), the same samples for both. Paused, it
// plays and hands in nothing.
class GameSound {
public:
    static constexpr int kRate = 48000;
    GameSound();
    ~GameSound();
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;

    bool hasDevice() const { return device_ != 0; }
    void blip() { blipLeft_ = kRate / 12; }
    void setPaused(bool paused);
    // Mixes what the next `seconds` need (the device's queue kept a few frames ahead).
    void mix(double seconds);

private:
    SDL_AudioDeviceID device_ = 0;
    bool paused_ = false;
    long long frame_ = 0;
    int blipLeft_ = 0;
    double owed_ = 0;
    std::vector<float> block_;
};
