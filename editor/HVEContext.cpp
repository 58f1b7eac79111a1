/*
 * Keeps one shared context and answers image and text lookups by passing them to a single
 * resources object built with the component's name.
 */
#include "editor/HVEContext.h"

#include "platform/foundation/Once.h"
#include "platform/ui/Application.h"

namespace {
constexpr const char* kComponent = "HovrexEdit";
}

std::shared_ptr<HVEContext> HVEContext::defaultContext() {
    static fnd::Once once;
    // Never destroyed: callers may still hold it while the process exits.
    static std::shared_ptr<HVEContext>* instance = nullptr;
    // The pointer is assigned only inside the once block, so run must come before the dereference
    // below.
    once.run([] { instance = new std::shared_ptr<HVEContext>(std::make_shared<HVEContext>()); });
    return *instance;
}

HVEContext::HVEContext() : _resources(kComponent) {}

std::shared_ptr<ui::Image> HVEContext::imageNamed(const std::string& name) { return _resources.imageNamed(name); }

std::string HVEContext::localizedStringWithName(const std::string& key) const {
    return _resources.localizedStringWithName(key);
}
