#pragma once
#include "host/IHovrexSocial.h"
#include "sdk/social/ProfileWindow.h"

#include <memory>
#include <string>
#include <vector>

class HXEUser;

namespace sdk {

class DefaultContext;

// The reference host's social component: opens the profile window, signing the demo user in
// first when nobody is, and remembers each clip that finished uploading (title and page) from
// the host's upload notices. Main thread only.
class DesktopSocial : public IHovrexSocial, public std::enable_shared_from_this<DesktopSocial> {
public:
    // `user` is who signs in; `name` is shown for them.
    DesktopSocial(std::shared_ptr<DefaultContext> context, std::shared_ptr<HXEUser> user, std::string name);
    ~DesktopSocial() override;

    // Registers as the IHovrexSocial component and under the class names "HovrexSocial" and
    // "Postlane" (the share sheet is the host's); unregister() takes it all back.
    static std::shared_ptr<DesktopSocial> install(std::shared_ptr<DefaultContext> context, std::shared_ptr<HXEUser> user,
                                              std::string name);
    void unregister();

    void openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData, std::int64_t pageType,
                     std::function<void()> onClose) override;

    const std::vector<ProfileWindow::Clip>& clips() const { return clips_; }
    const std::shared_ptr<ProfileWindow>& profile() const { return profile_; }

private:
    std::shared_ptr<DefaultContext> context_;
    std::shared_ptr<HXEUser> user_;
    std::string name_;
    std::vector<ProfileWindow::Clip> clips_;
    std::vector<std::string> ids_;
    std::shared_ptr<ProfileWindow> profile_;
    std::shared_ptr<int> observer_ = std::make_shared<int>(0);
};

}  // namespace sdk
