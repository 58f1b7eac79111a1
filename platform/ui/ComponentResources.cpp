#include "platform/ui/ComponentResources.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

namespace ui {

ComponentResources::ComponentResources(std::string component) : component_(std::move(component)) {}

ComponentResources::~ComponentResources() = default;

std::shared_ptr<Image> ComponentResources::imageNamed(const std::string& name) {
    if (!bundle_) {
        // Retried on every call until the bundle shows up.
        if (auto path = fnd::Bundle::mainBundle().pathForResource(component_, "bundle"))
            bundle_ = fnd::Bundle::initWithPath(*path);
    }
    const std::string::size_type slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = last.rfind('.');
    if (dot == std::string::npos || dot + 1 == last.size() || !bundle_) return nullptr;
    const std::string ext = last.substr(dot + 1);

    const std::string::size_type cut = name.find("." + ext);
    const auto path = bundle_->pathForResource(name.substr(0, cut), ext);
    return path ? Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string ComponentResources::localizedStringWithName(const std::string& key) const {
    return fnd::Bundle::mainBundle().localizedStringForKey(key, "", component_);
}

}  // namespace ui
