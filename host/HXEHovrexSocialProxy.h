#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The editor's way to the host's social component: the first component registered for
// IHovrexSocial.
class HXEHovrexSocialProxy {
public:
    static std::shared_ptr<HXEHovrexSocialProxy> shareInstance();

    // True when a social component is registered.
    bool isAvaliable() const;
    // Opens the social component's page; without one it logs a line and onClose does not run.
    void openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData,
                     std::int64_t pageType, std::function<void()> onClose);
};
