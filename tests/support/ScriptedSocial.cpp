#include "tests/support/ScriptedSocial.h"

#include <utility>

namespace testhost {

void ScriptedSocial::openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData,
                                 std::int64_t pageType, std::function<void()> onClose) {
    log_->command(call("social.openByTitle", title ? *title : std::string("none"), static_cast<long long>(pageType)));
    last_ = Opening{std::move(title), std::move(userData), pageType};
    ++openings_;
    // A close callback that is absent still counts as open until closed.
    onClose_ = onClose ? std::move(onClose) : [] {};
}

bool ScriptedSocial::close() {
    if (!onClose_) return false;
    log_->command("social.closed");
    std::exchange(onClose_, nullptr)();
    return true;
}

}  // namespace testhost
