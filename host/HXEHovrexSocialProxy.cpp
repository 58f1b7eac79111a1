/*
 * Finds the social components through the component manager and hands a page request to the first
 * of them. The lookup is repeated on each call, so openByTitle makes its own check and does not
 * depend on an earlier isAvaliable.
 */
#include "host/HXEHovrexSocialProxy.h"

#include "host/DGKComponentManager.h"
#include "host/IHovrexSocial.h"
#include "platform/foundation/Log.h"

std::shared_ptr<HXEHovrexSocialProxy> HXEHovrexSocialProxy::shareInstance() {
    static const auto proxy = std::make_shared<HXEHovrexSocialProxy>();
    return proxy;
}

bool HXEHovrexSocialProxy::isAvaliable() const {
    return !DGKComponentManager::defaultManager()->getComponents<IHovrexSocial>().empty();
}

void HXEHovrexSocialProxy::openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData,
                                       std::int64_t pageType, std::function<void()> onClose) {
    auto socials = DGKComponentManager::defaultManager()->getComponents<IHovrexSocial>();
    // Calling front() on an empty list is undefined, so this case has to leave first.
    if (socials.empty()) {
        fnd::Log::write("HXEHovrexSocialProxy: no social component to open");
        return;
    }
    socials.front()->openByTitle(std::move(title), std::move(userData), pageType, std::move(onClose));
}
