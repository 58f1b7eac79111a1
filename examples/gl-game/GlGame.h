#pragma once
#include <array>
#include <vector>

// The game's world: bright balls bouncing in a box; each bounce off the floor scores a point and
// plays a blip. It stands still while paused (the editor or the share screen is up).
class GlGame {
public:
    struct Ball {
        float x, y, vx, vy, radius;
        std::array<float, 3> color;
    };
    // A world of `width` x `height` pixels, top left at 0, 0.
    GlGame(float width, float height, int balls = 8);

    // Moves the world on by `seconds`; returns how many balls landed.
    int update(double seconds);
    void resize(float width, float height);
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    const std::vector<Ball>& balls() const { return balls_; }
    int score() const { return score_; }
    float width() const { return width_; }
    float height() const { return height_; }

private:
    std::vector<Ball> balls_;
    float width_, height_;
    int score_ = 0;
    bool paused_ = false;
};
