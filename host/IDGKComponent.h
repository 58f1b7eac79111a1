#pragma once

// A component of the host's process, found through DGKComponentManager by a protocol that
// refines this one. The registered object stands for the component's class, so its operations
// are the class's operations.
class IDGKComponent {
public:
    virtual ~IDGKComponent() = default;
    // Called once, when the component is registered.
    virtual void onInit() {}
};
