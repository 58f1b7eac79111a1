#pragma once
#include "host/HXEContext.h"
#include "host/HXEUser.h"
#include "tests/support/CallLog.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testhost {

// The host context of the test host. Images come from the images the test set, else from the
// built HovrexEdit.bundle (so sizes are the real ones), else none; texts are the keys
// themselves unless the test set one. Logged as "context.<name>".
class ScriptedContext : public HXEContext {
public:
    explicit ScriptedContext(std::shared_ptr<CallLog> log);

    void setImage(const std::string& name, std::shared_ptr<ui::Image> image);
    // This name gives none even if the bundle has it.
    void removeImage(const std::string& name);
    void setString(const std::string& key, std::string text);
    void setUser(std::shared_ptr<HXEUser> user) { user_ = std::move(user); }
    void setShareAfterUploadCompleted(bool v) { shareAfterUpload_ = v; }
    // The folder images are read from when the test set none ("" for none).
    void setImageFolder(std::string folder) { folder_ = std::move(folder); }
    bool isOrientationLocked() const { return locked_; }

    std::shared_ptr<ui::Image> imageNamed(const std::string& name) override;
    std::string localizedStringWithName(const std::string& key) override;
    void setInterfaceOrientationLocked(bool locked) override;
    std::shared_ptr<HXEUser> currentUser() override;
    bool shareAfterUploadCompleted() override;

private:
    std::shared_ptr<CallLog> log_;
    std::map<std::string, std::shared_ptr<ui::Image>> images_;  // none: removed
    std::map<std::string, std::string> strings_;
    std::string folder_;
    std::shared_ptr<HXEUser> user_;
    bool shareAfterUpload_ = false;
    bool locked_ = false;
};

}  // namespace testhost
