#pragma once
#include "host/HXEContext.h"

#include <memory>
#include <string>

namespace fnd {
class Bundle;
}

// The game's context for the editor: its images from HovrexEdit.bundle and its texts from the
// HovrexEdit string table of the game's resource folder, in the user's language.
class GameContext : public HXEContext {
public:
    explicit GameContext(const std::string& resourcesDir);

    std::shared_ptr<ui::Image> imageNamed(const std::string& name) override;
    std::string localizedStringWithName(const std::string& key) override;
    void setInterfaceOrientationLocked(bool locked) override { locked_ = locked; }
    std::shared_ptr<HXEUser> currentUser() override { return user_; }
    bool shareAfterUploadCompleted() override { return true; }

    bool orientationLocked() const { return locked_; }

private:
    std::shared_ptr<fnd::Bundle> resources_, images_;
    std::shared_ptr<HXEUser> user_;
    bool locked_ = false;
};
