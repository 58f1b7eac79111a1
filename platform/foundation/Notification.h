/*
 * Carries a name, an optional sender and loosely typed extras to handlers.
 */
#pragma once
#include <any>
#include <map>
#include <memory>
#include <string>

namespace fnd {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::shared_ptr<void> object;  // the sender, or none
    UserInfo userInfo;

    // The cast is unchecked: T must be the type the object pointer was converted from.
    template <class T>
    std::shared_ptr<T> objectAs() const { return std::static_pointer_cast<T>(object); }
    // Null when the key is absent or the type differs: a stored int is not found as a long.
    template <class T>
    const T* info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

}  // namespace fnd
