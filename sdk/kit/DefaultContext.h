#pragma once
#include "host/HXEContext.h"

#include <memory>
#include <string>

namespace fnd {
class Bundle;
}

namespace sdk {

// The reference host's context: the editor's images from the built HovrexEdit.bundle (then
// HovrexCloud.bundle), texts from the HovrexEdit (then HovrexCloud) string tables in the
// user's language, the orientation lock as a flag, and a signed-in demo user.
class DefaultContext : public HXEContext {
public:
    explicit DefaultContext(const std::string& resourcesDir);

    std::shared_ptr<ui::Image> imageNamed(const std::string& name) override;
    std::string localizedStringWithName(const std::string& key) override;
    void setInterfaceOrientationLocked(bool locked) override { locked_ = locked; }
    std::shared_ptr<HXEUser> currentUser() override { return user_; }
    bool shareAfterUploadCompleted() override { return shareAfterUpload_; }
    void setShareAfterUploadCompleted(bool wait) { shareAfterUpload_ = wait; }

    bool isOrientationLocked() const { return locked_; }
    void setUser(std::shared_ptr<HXEUser> user) { user_ = std::move(user); }

private:
    std::shared_ptr<fnd::Bundle> resources_, edit_, cloud_;
    std::shared_ptr<HXEUser> user_;
    bool locked_ = false;
    bool shareAfterUpload_ = false;
};

}  // namespace sdk
