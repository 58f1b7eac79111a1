#include "editor/HVEContext.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Once.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"

namespace {
constexpr const char* kComponent = "HovrexEdit";
}

std::shared_ptr<HVEContext> HVEContext::defaultContext() {
    static fnd::Once once;
    // Never destroyed: callers may still hold it while the process exits.
    static std::shared_ptr<HVEContext>* instance = nullptr;
    once.run([] { instance = new std::shared_ptr<HVEContext>(std::make_shared<HVEContext>()); });
    return *instance;
}

std::shared_ptr<ui::Image> HVEContext::imageNamed(const std::string& name) {
    if (!_bundle) {
        // Retried on every call until the bundle shows up.
        if (auto path = fnd::Bundle::mainBundle().pathForResource(kComponent, "bundle"))
            _bundle = fnd::Bundle::initWithPath(*path);
    }
    const std::string::size_type slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = last.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : last.substr(dot + 1);

    // Cut at the first ".ext", so "a.png.png" names a.png.
    const std::string::size_type cut = name.find("." + ext);
    if (cut == std::string::npos || !_bundle) return nullptr;
    const auto path = _bundle->pathForResource(name.substr(0, cut), ext);
    return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string HVEContext::localizedStringWithName(const std::string& key) const {
    return fnd::Bundle::mainBundle().localizedStringForKey(key, "", kComponent);
}
