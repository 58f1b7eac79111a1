#pragma once
#include "cloud/HXCNotifications.h"
#include "cloud/IHovrexCloud.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXERecording;

// The share component's entry. Main thread only.
class HovrexCloud {
public:
    // Gives the recording's upload its title when it has none, pauses the game's sounds, locks
    // the orientation and opens the share window. Returns once the window is on screen; result
    // runs when it closes, after the orientation is unlocked and the sounds resume.
    static void shareWithTitle(std::optional<std::string> title,
                               std::shared_ptr<HXERecording> recording,
                               std::function<void()> result);

    // The class as a component conforming to IHovrexCloud, forwarding to the operation above.
    static std::shared_ptr<IHovrexCloud> classObject();
};
