#pragma once
#include "host/IDGKComponent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXERecording;

// The share component as the host finds it through DGKComponentManager.
class IHovrexCloud : public IDGKComponent {
public:
    // Opens the share window for the recording; result runs once, when the window closes.
    virtual void shareWithTitle(std::optional<std::string> title,
                                std::shared_ptr<HXERecording> recording,
                                std::function<void()> result) = 0;
};
