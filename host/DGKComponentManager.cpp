/*
 * Holds the registered components in order and matches them by object address, both for refusing
 * duplicates and for removal.
 */
#include "host/DGKComponentManager.h"

#include <algorithm>

std::shared_ptr<DGKComponentManager> DGKComponentManager::defaultManager() {
    static const auto manager = std::make_shared<DGKComponentManager>();
    return manager;
}

void DGKComponentManager::registerComponent(std::shared_ptr<IDGKComponent> component) {
    if (!component) return;
    if (std::find(components_.begin(), components_.end(), component) != components_.end()) return;
    // Stored before onInit runs, so lookups made from onInit already find the component.
    components_.push_back(component);
    component->onInit();
}

void DGKComponentManager::unregisterComponent(const IDGKComponent* component) {
    std::erase_if(components_, [&](const auto& c) { return c.get() == component; });
}

void DGKComponentManager::reset() { components_.clear(); }
