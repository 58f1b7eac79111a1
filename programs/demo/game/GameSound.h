#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace sdk {
class SoundDevice;
}  // namespace sdk

namespace demo {

// The sample game's sound: a quiet music loop and short blips (a rising one on a jump, a
// two-note one on landing), made here and played through the host's sound device. Without a
// device it stays silent. Main thread only.
class GameSound {
public:
    enum class Blip { Jump, Land };
    explicit GameSound(std::shared_ptr<sdk::SoundDevice> device);
    ~GameSound();
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;

    void startMusic();
    void play(Blip blip);
    // Paused sounds keep their place; blips started while paused wait for the resume.
    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // The lowest pitch a blip has, in hertz; the music stays well below it.
    static constexpr double kLowestBlipHz = 600;

private:
    using Samples = std::shared_ptr<const std::vector<std::int16_t>>;
    std::shared_ptr<sdk::SoundDevice> device_;
    Samples music_, jump_, land_;
    // Keys of the device's voices: the music and a few blips that may overlap.
    char musicKey_ = 0;
    char blipKeys_[4] = {};
    int nextBlip_ = 0;
    bool paused_ = false;
};

}  // namespace demo
