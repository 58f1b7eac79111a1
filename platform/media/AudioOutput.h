#pragma once

namespace av {

class AudioPlayer;

// The seam through which a host makes players audible (the reference host attaches its sound
// device here). Players tell it when they start sounding and when they stop; it reads the
// player's decoded samples itself. Called on the main thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The player sounds from `fromSeconds` on, at its volume, until playerDidStop.
    virtual void playerDidStart(const AudioPlayer& player, double fromSeconds) = 0;
    virtual void playerDidStop(const AudioPlayer& player) = 0;
};

}  // namespace av
