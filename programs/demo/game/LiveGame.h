#pragma once
#include "programs/demo/game/GameScene.h"
#include "programs/demo/game/GameSound.h"

#include <memory>
#include <vector>

namespace fnd {
class DisplayLink;
}
namespace ui {
class TapGestureRecognizer;
}

namespace sdk {
class SoundDevice;
}  // namespace sdk

namespace demo {

// The sample game, live: the world scrolls by the main run loop's clock at the display's rate
// (the real clock in a window, the manual clock headless, so a scripted run is the same every
// time), the hero jumps on a tap on the game (or jump(), which Space calls) and scores on each
// landing, and its music and blips play through the sound device. Frozen, the game's time
// stands still and its sound pauses. Main thread only.
class LiveGame : public std::enable_shared_from_this<LiveGame> {
public:
    static std::shared_ptr<LiveGame> create(double width, double height, std::shared_ptr<sdk::SoundDevice> sound);
    ~LiveGame();
    LiveGame(const LiveGame&) = delete;
    LiveGame& operator=(const LiveGame&) = delete;

    const std::shared_ptr<ui::View>& view() const { return scene_.view(); }
    // Starts the music and the ticks; stop() ends both.
    void start();
    void stop();
    // The hero jumps unless it is in the air or the game is frozen; true when it did.
    bool jump();
    void setFrozen(bool frozen);
    bool frozen() const { return frozen_; }

    // Seconds the game has run (frozen time left out), the score, and whether the hero is up.
    double playTime() const { return time_; }
    int score() const { return score_; }
    bool airborne() const { return jumpedAt_ >= 0; }
    // The run loop's clock times at which blips started (what a recording should hear).
    const std::vector<double>& blipTimes() const { return blips_; }

    static constexpr double kJumpSeconds = 0.8;
    static constexpr double kJumpHeight = 120;
    static constexpr int kPointsPerLanding = 10;

private:
    LiveGame(double width, double height, std::shared_ptr<sdk::SoundDevice> sound);
    void tick(double now);
    void blip(GameSound::Blip b, double at);
    void tapHandler(ui::TapGestureRecognizer* sender);

    GameScene scene_;
    GameSound sound_;
    std::shared_ptr<fnd::DisplayLink> link_;
    double time_ = 0, lastTick_ = -1, jumpedAt_ = -1;
    int score_ = 0;
    bool frozen_ = false;
    std::vector<double> blips_;
};

}  // namespace demo
