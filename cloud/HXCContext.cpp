/*
 * Creates one shared resource holder on first use and forwards each image and text lookup to it,
 * so callers of defaultContext() work from the same opened bundle.
 */
#include "cloud/HXCContext.h"

#include "platform/foundation/Once.h"

namespace {
constexpr const char* kComponent = "HovrexCloud";
}

std::shared_ptr<HXCContext> HXCContext::defaultContext() {
    static fnd::Once once;
    // Never destroyed: callers may still hold it while the process exits.
    static std::shared_ptr<HXCContext>* instance = nullptr;
    once.run([] { instance = new std::shared_ptr<HXCContext>(std::make_shared<HXCContext>()); });
    // The static keeps its own reference, so callers releasing theirs cannot destroy it.
    return *instance;
}

HXCContext::HXCContext() : _resources(kComponent) {}

std::shared_ptr<ui::Image> HXCContext::imageNamed(const std::string& name) { return _resources.imageNamed(name); }

std::string HXCContext::localizedStringWithName(const std::string& key) const {
    return _resources.localizedStringWithName(key);
}
