#pragma once
#include "host/IDGKComponent.h"

#include <memory>
#include <vector>

// The process-wide registry of components. A protocol is an abstract class deriving from
// IDGKComponent; a component conforms when it derives from that class.
//
//   DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
//   auto cores = DGKComponentManager::defaultManager()->getComponents<IHovrex>();
//
// Main thread only (registration happens at start, lookups from the components).
class DGKComponentManager {
public:
    static std::shared_ptr<DGKComponentManager> defaultManager();

    // Adds a component at the end and runs its onInit. Registering the same object again does
    // nothing (a class is registered once); a null component is ignored.
    void registerComponent(std::shared_ptr<IDGKComponent> component);
    void unregisterComponent(const IDGKComponent* component);
    // Drops every registration (test isolation).
    void reset();

    // The registered components conforming to P, in registration order; possibly empty.
    template <class P>
    std::vector<std::shared_ptr<P>> getComponents() const {
        std::vector<std::shared_ptr<P>> out;
        for (const auto& c : components_)
            if (auto p = std::dynamic_pointer_cast<P>(c)) out.push_back(std::move(p));
        return out;
    }

    const std::vector<std::shared_ptr<IDGKComponent>>& allComponents() const { return components_; }

private:
    std::vector<std::shared_ptr<IDGKComponent>> components_;
};
