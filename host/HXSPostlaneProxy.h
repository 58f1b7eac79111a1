#pragma once
#include <memory>

// Whether the host's share facility is present: a class named "Postlane" is registered in
// fnd::ClassRegistry.
class HXSPostlaneProxy {
public:
    static std::shared_ptr<HXSPostlaneProxy> shareInstance();
    bool isAvaliable() const;
};
