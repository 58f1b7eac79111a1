#pragma once
#include <SDL.h>

#include <string>

// A scripted player for runs without a person at the keys (the test suite's): it plays, presses
// F9 to record and F9 again two seconds later, presses Return (OK) once the editor that opens
// has the clip, clicks into the share screen's title, selects it, types a new one once the
// field has the keyboard, presses Upload when there is a server and waits for the upload's
// end, and leaves with Escape, all as SDL events
// pushed into the game's own queue, so the game hears them as it would a user's.
class GameScript {
public:
    enum class Phase { Playing, Recording, Editing, Sharing, Done };
    // `upload`: the share screen's upload is pressed too, and waited for, before Escape.
    GameScript(SDL_Window* window, std::string title, bool upload)
        : window_(window), title_(std::move(title)), upload_(upload) {}

    // Once a frame, with the game's phase: pushes the next event when it is due.
    void step(Phase phase, double now);

private:
    void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE);
    void pushClick(double screenX, double screenY);
    void pushText(const std::string& text);

    SDL_Window* window_;
    std::string title_;
    bool upload_;
    Phase phase_ = Phase::Done;
    double since_ = 0;
    int done_ = 0;  // steps taken in this phase
};
