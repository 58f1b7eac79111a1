#pragma once
#include "platform/render/Renderer.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Window;
}

// The game's screen: a 568 x 320 point landscape display at scale 2, the game's own window at
// the bottom, and a frame loop that moves the main run loop's clock one display tick at a time.
// It needs no display: a frame is drawn into a bitmap, which a game would hand to its own window
// system each tick and which this example draws only when it writes a PNG.
class GameScreen {
public:
    static constexpr double kTick = 1.0 / 60;

    // Installs a manual clock on the main run loop, so time moves only in run().
    GameScreen();
    ~GameScreen();

    // Runs the game for `seconds` of its time, letting the work that other threads hand to the
    // main queue in as it arrives.
    void run(double seconds);
    // Runs frame by frame until `done` holds, waiting for other threads' answers (a player
    // decoding on its own queue) at most `patience` seconds of real time; false if they never
    // came.
    bool runUntil(const std::function<bool()>& done, double patience);
    // Draws the screen now; false (with the reason) when the PNG cannot be written.
    bool screenshot(const std::string& path, std::string* error);

private:
    std::shared_ptr<ui::Window> game_;
    gfx::Renderer renderer_;
};
