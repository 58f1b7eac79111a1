/*
 * Looks the class name up in the registry on each call and remembers no answer, so the shared
 * proxy has no state.
 */
#include "host/HXSPostlaneProxy.h"

#include "platform/foundation/ClassRegistry.h"

std::shared_ptr<HXSPostlaneProxy> HXSPostlaneProxy::shareInstance() {
    static const auto proxy = std::make_shared<HXSPostlaneProxy>();
    return proxy;
}

bool HXSPostlaneProxy::isAvaliable() const { return fnd::classFromString("Postlane") != nullptr; }
