#pragma once
#include "host/IDGKComponent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The host's social component, found with getComponents<IHovrexSocial>(). A host that has one
// also registers the class name "HovrexSocial" in fnd::ClassRegistry.
class IHovrexSocial : public IDGKComponent {
public:
    // Opens the social window above the caller's at page 0, 1 or 2; onClose runs once when it
    // closes (on the main thread).
    virtual void openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData,
                             std::int64_t pageType, std::function<void()> onClose) = 0;
};
