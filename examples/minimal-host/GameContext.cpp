#include "GameContext.h"

#include "host/HXEUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ComponentResources.h"
#include "platform/ui/Image.h"

GameContext::GameContext(const std::string& resourcesDir)
    : resources_(fnd::Bundle::initWithPath(resourcesDir)),
      images_(fnd::Bundle::initWithPath(resourcesDir + "/HovrexEdit.bundle")),
      user_(std::make_shared<HXEUser>()) {
    // Said once, naming the folders looked in: otherwise the editor shows bare keys and empty buttons.
    if (auto missing = ui::ComponentResources::missingResources(resourcesDir, {"HovrexEdit"}); !missing.empty())
        fnd::Log::write("minimal-host: " + missing);
}

std::shared_ptr<ui::Image> GameContext::imageNamed(const std::string& name) {
    // The bundle refuses names that would leave it ("../x", "/etc/x").
    if (!images_) return nullptr;
    auto path = images_->pathForResource(name, "");
    return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string GameContext::localizedStringWithName(const std::string& key) {
    return resources_ ? resources_->localizedStringForKey(key, "", "HovrexEdit") : key;
}
