/*
 * Answers the editor's host calls from values the test has set, with the resource bundle and the
 * key itself as fallbacks. Each host call is logged first, so lookups that find nothing are
 * recorded too. The orientation lock is logged as a command, the reads as queries.
 */
#include "tests/support/ScriptedContext.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"
#include "tests/support/TestPaths.h"

namespace testhost {

ScriptedContext::ScriptedContext(std::shared_ptr<CallLog> log)
    : log_(std::move(log)), folder_(TestPaths::resourcesDir() + "/HovrexEdit.bundle") {}

void ScriptedContext::setImage(const std::string& name, std::shared_ptr<ui::Image> image) {
    images_[name] = std::move(image);
}
// A null entry is stored rather than erased: imageNamed stops at any entry it finds, while a
// missing one would send it on to the bundle.
void ScriptedContext::removeImage(const std::string& name) { images_[name] = nullptr; }
void ScriptedContext::setString(const std::string& key, std::string text) { strings_[key] = std::move(text); }

std::shared_ptr<ui::Image> ScriptedContext::imageNamed(const std::string& name) {
    log_->query(call("context.imageNamed", name));
    if (auto it = images_.find(name); it != images_.end()) return it->second;
    if (folder_.empty()) return nullptr;
    // The bundle is looked up on each call, so a folder changed by the test counts from the next
    // image on.
    auto bundle = fnd::Bundle::initWithPath(folder_);
    if (!bundle) return nullptr;
    auto path = bundle->pathForResource(name, "");
    return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string ScriptedContext::localizedStringWithName(const std::string& key) {
    log_->query(call("context.localizedStringWithName", key));
    auto it = strings_.find(key);
    // A text set to "" is returned as empty; only a key without an entry comes back as itself.
    return it == strings_.end() ? key : it->second;
}

void ScriptedContext::setInterfaceOrientationLocked(bool locked) {
    log_->command(call("context.setInterfaceOrientationLocked", locked));
    locked_ = locked;
}

std::shared_ptr<HXEUser> ScriptedContext::currentUser() {
    log_->query("context.currentUser");
    return user_;
}

bool ScriptedContext::shareAfterUploadCompleted() {
    log_->query("context.shareAfterUploadCompleted");
    return shareAfterUpload_;
}

}  // namespace testhost
