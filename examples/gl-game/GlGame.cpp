/*
 * Simulates the balls in pixel coordinates with y growing downwards, so gravity is positive and an
 * upward bounce negative. Speeds and gravity derive from the world's size, and each update returns
 * its landings as well as adding them to the score.
 */
#include "GlGame.h"

#include <algorithm>
#include <cmath>

GlGame::GlGame(float width, float height, int count) : width_(width), height_(height) {
    for (int i = 0; i < count; ++i) {
        // With 8 balls f runs from 0 to 0.875, which puts x between 0.1 and 0.8 of the width.
        const float f = static_cast<float>(i) / static_cast<float>(std::max(1, count));
        Ball b;
        b.radius = height * (0.04f + 0.03f * std::fmod(f * 7.0f, 1.0f));
        b.x = width * (0.1f + 0.8f * f);
        b.y = height * (0.2f + 0.5f * std::fmod(f * 3.0f, 1.0f));
        b.vx = width * (0.15f + 0.2f * f) * (i % 2 ? 1.0f : -1.0f);
        b.vy = 0;
        b.color = {0.5f + 0.5f * std::sin(6.28f * f), 0.5f + 0.5f * std::sin(6.28f * f + 2.1f),
                   0.5f + 0.5f * std::sin(6.28f * f + 4.2f)};
        balls_.push_back(b);
    }
}

void GlGame::resize(float width, float height) {
    // Scales by new over old size, so the stored size may change only after the loop.
    for (auto& b : balls_) {
        b.x *= width / width_;
        b.y *= height / height_;
    }
    width_ = width;
    height_ = height;
}

int GlGame::update(double seconds) {
    if (paused_) return 0;
    // A long gap between frames moves the world by at most 0.1 s.
    const float dt = static_cast<float>(std::min(seconds, 0.1));
    const float gravity = height_ * 1.8f;
    int landed = 0;
    for (auto& b : balls_) {
        b.vy += gravity * dt;
        b.x += b.vx * dt;
        b.y += b.vy * dt;
        if (b.x < b.radius || b.x > width_ - b.radius) {
            b.vx = -b.vx;
            b.x = std::clamp(b.x, b.radius, width_ - b.radius);
        }
        // Only a falling ball lands, so one already sent upwards isn't counted again. At height
        // 640 gravity is 1152 and the bounce speed about 941, enough to rise 384 pixels.
        if (b.y > height_ - b.radius && b.vy > 0) {
            // Every landing bounces back up to about the same height.
            b.vy = -std::sqrt(2 * gravity * height_ * 0.6f);
            b.y = height_ - b.radius;
            ++landed;
        }
    }
    score_ += landed;
    return landed;
}
