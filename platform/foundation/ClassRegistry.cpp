/*
 * A map from names to shared class objects behind one mutex, arranged so that objects are released
 * only after the mutex is free.
 */
#include "platform/foundation/ClassRegistry.h"

namespace fnd {

ClassRegistry& ClassRegistry::shared() {
    // Never destroyed: class objects may outlive static destruction order.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

void ClassRegistry::registerClass(const std::string& name, std::shared_ptr<void> classObject) {
    // Declared before the lock and so destroyed after it: the old object's destructor may call the
    // registry again without deadlock.
    std::shared_ptr<void> previous;
    std::lock_guard lock(mutex_);
    auto& slot = classes_[name];
    previous = std::move(slot);
    slot = std::move(classObject);
    // Registering a null object removes the name.
    if (!slot) classes_.erase(name);
}

void ClassRegistry::unregisterClass(const std::string& name) {
    std::shared_ptr<void> gone;
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    if (it == classes_.end()) return;
    gone = std::move(it->second);
    classes_.erase(it);
}

std::shared_ptr<void> ClassRegistry::classNamed(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    // The returned copy keeps the object alive after it is unregistered.
    return it == classes_.end() ? nullptr : it->second;
}

void ClassRegistry::reset() {
    std::map<std::string, std::shared_ptr<void>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(classes_);
}

}  // namespace fnd
