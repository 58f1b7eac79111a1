/*
 * Runs the game's time, jumps and score, and redraws the scene on each display link tick. `start`
 * creates the link, whose callback calls `tick`; `tick` advances the time, ends a jump that has
 * run its length and passes the result to the scene. A tap arrives through `tapHandler` at `jump`,
 * which only notes the start time and plays a blip.
 */
#include "programs/demo/game/LiveGame.h"

#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace demo {

using namespace sdk;

std::shared_ptr<LiveGame> LiveGame::create(double width, double height, std::shared_ptr<SoundDevice> sound) {
    std::shared_ptr<LiveGame> game(new LiveGame(width, height, std::move(sound)));
    // Done here and not in the constructor, because the recognizer's target is the shared pointer,
    // which exists only once the object is built.
    game->view()->addGestureRecognizer(ui::TapGestureRecognizer::initWithTarget(game, &LiveGame::tapHandler));
    game->view()->setUserInteractionEnabled(true);
    return game;
}

LiveGame::LiveGame(double width, double height, std::shared_ptr<SoundDevice> sound)
    : scene_(width, height), sound_(std::move(sound)) {
    scene_.layout(0, 0, 0);
}

LiveGame::~LiveGame() { stop(); }

void LiveGame::start() {
    if (link_) return;
    lastTick_ = fnd::RunLoop::main().now();
    // A weak pointer, so that the link does not keep the game alive.
    std::weak_ptr<LiveGame> weak = weak_from_this();
    link_ = fnd::DisplayLink::create([weak](fnd::DisplayLink& l) {
        if (auto g = weak.lock()) g->tick(l.timestamp());
    });
    link_->addToRunLoop();
    sound_.startMusic();
}

void LiveGame::stop() {
    if (link_) link_->invalidate();
    link_.reset();
}

void LiveGame::tapHandler(ui::TapGestureRecognizer*) { jump(); }

bool LiveGame::jump() {
    if (frozen_ || airborne()) return false;
    // `jumpedAt_` is in game time, so a freeze in mid-air does not shorten the jump; -1 means on
    // the ground.
    jumpedAt_ = time_;
    blip(GameSound::Blip::Jump, fnd::RunLoop::main().now());
    return true;
}

void LiveGame::blip(GameSound::Blip b, double at) {
    sound_.play(b);
    blips_.push_back(at);
}

void LiveGame::setFrozen(bool frozen) {
    if (frozen == frozen_) return;
    frozen_ = frozen;
    sound_.setPaused(frozen);
    // Time frozen does not count when the game goes on.
    lastTick_ = fnd::RunLoop::main().now();
}

void LiveGame::tick(double now) {
    // A late tick (a busy frame) moves the game on by a tenth of a second at most.
    const double dt = std::clamp(now - lastTick_, 0.0, 0.1);
    lastTick_ = now;
    if (frozen_) return;
    time_ += dt;
    double lift = 0;
    if (airborne()) {
        // 0.2 s into a jump the phase is 0.25 and the lift 90 points.
        const double phase = (time_ - jumpedAt_) / kJumpSeconds;
        if (phase >= 1) {
            jumpedAt_ = -1;
            score_ += kPointsPerLanding;
            blip(GameSound::Blip::Land, now);
        } else {
            lift = 4 * phase * (1 - phase) * kJumpHeight;
        }
    }
    scene_.layout(time_, lift, score_);
}

}  // namespace demo
