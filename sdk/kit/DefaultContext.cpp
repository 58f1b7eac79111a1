#include "sdk/kit/DefaultContext.h"

#include "host/HXEUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ComponentResources.h"
#include "platform/ui/Image.h"

namespace sdk {

DefaultContext::DefaultContext(const std::string& resourcesDir)
    : resources_(fnd::Bundle::initWithPath(resourcesDir)),
      edit_(fnd::Bundle::initWithPath(resourcesDir + "/HovrexEdit.bundle")),
      cloud_(fnd::Bundle::initWithPath(resourcesDir + "/HovrexCloud.bundle")),
      user_(std::make_shared<HXEUser>()) {
    // Said once, naming the folders: otherwise the editor shows bare keys and empty buttons.
    if (auto missing = ui::ComponentResources::missingResources(resourcesDir, {"HovrexEdit", "HovrexCloud"});
        !missing.empty())
        fnd::Log::write("sdk::DefaultContext: " + missing);
}

std::shared_ptr<ui::Image> DefaultContext::imageNamed(const std::string& name) {
    // The bundles refuse a name that would lead out of them ("../x", "/etc/x").
    for (const auto& bundle : {edit_, cloud_}) {
        if (!bundle) continue;
        if (auto path = bundle->pathForResource(name, "")) {
            if (auto image = ui::Image::imageWithContentsOfFile(*path)) return image;
        }
    }
    return nullptr;
}

std::string DefaultContext::localizedStringWithName(const std::string& key) {
    if (!resources_) return key;
    for (const char* table : {"HovrexEdit", "HovrexCloud"}) {
        // An empty fall-back value tells a missing key from a text equal to its key.
        const std::string marker = "\x01";
        std::string text = resources_->localizedStringForKey(key, marker, table);
        if (text != marker) return text;
    }
    return key;
}

}  // namespace sdk
