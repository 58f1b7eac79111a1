#pragma once
#include "host/IHovrex.h"

#include <memory>

class HXERecording;

// The host core's class operations, forwarded to the installed host (host/Host.h).
class Hovrex {
public:
    // The game's sounds stop / play again.
    static void pauseAllSound();
    static void resumeAllSound();
    // The game's interface stops (true) or resumes (false) following the device's rotation.
    static void setInterfaceOrientationLocked(bool locked);
    // The last recording, or none.
    static std::shared_ptr<HXERecording> currentRecording();
    // The host plays the clip in its own player; nothing is awaited.
    static void playRecording(std::shared_ptr<HXERecording> recording);

    // The class as a component conforming to IHovrex; each operation forwards to the static one
    // above. A host registers it with DGKComponentManager to make the core findable.
    static std::shared_ptr<IHovrex> classObject();
};
