#pragma once
#include "host/IHovrexSocial.h"
#include "sdk/social/ProfileWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HXEContext;
class HXEUser;

namespace sdk {

// The reference host's social component: opens the profile window, signing the demo user in
// first when nobody is, and remembers each clip that finished uploading (title and page) from
// the host's upload notices. Main thread only.
class DesktopSocial : public IHovrexSocial, public std::enable_shared_from_this<DesktopSocial> {
public:
    // Signs `user` in to the host's context (whose currentUser() then answers them).
    using SignIn = std::function<void(std::shared_ptr<HXEUser> user)>;
    // `user` is who signs in (through `signIn`); `name` is shown for them.
    DesktopSocial(std::shared_ptr<HXEContext> context, std::shared_ptr<HXEUser> user, std::string name, SignIn signIn);
    ~DesktopSocial() override;

    // Registers as the IHovrexSocial component and under the class names "HovrexSocial" and
    // "Postlane" (the share sheet is the host's); unregister() takes it all back.
    static std::shared_ptr<DesktopSocial> install(std::shared_ptr<HXEContext> context, std::shared_ptr<HXEUser> user,
                                                  std::string name, SignIn signIn);
    void unregister();

    void openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData, std::int64_t pageType,
                     std::function<void()> onClose) override;

    const std::vector<ProfileWindow::Clip>& clips() const { return clips_; }
    const std::shared_ptr<ProfileWindow>& profile() const { return profile_; }

private:
    std::shared_ptr<HXEContext> context_;
    std::shared_ptr<HXEUser> user_;
    std::string name_;
    SignIn signIn_;
    std::vector<ProfileWindow::Clip> clips_;
    std::vector<std::string> ids_;
    std::shared_ptr<ProfileWindow> profile_;
    std::shared_ptr<int> observer_ = std::make_shared<int>(0);
};

}  // namespace sdk
