#include "GameContext.h"

#include "host/HXEUser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

GameContext::GameContext(const std::string& resourcesDir)
    : resources_(fnd::Bundle::initWithPath(resourcesDir)),
      images_(fnd::Bundle::initWithPath(resourcesDir + "/HovrexEdit.bundle")),
      user_(std::make_shared<HXEUser>()) {
    // Said once, naming the folder: otherwise the editor shows bare keys and empty buttons.
    if (!images_) fnd::Log::write("minimal-host: no image bundle HovrexEdit.bundle in " + resourcesDir);
    if (!resources_ || !resources_->pathForResource("HovrexEdit", "strings"))
        fnd::Log::write("minimal-host: no string table HovrexEdit.strings in " + resourcesDir);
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
