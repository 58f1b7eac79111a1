#pragma once
#include "platform/ui/ComponentResources.h"

#include <memory>
#include <string>

namespace ui {
class Image;
}

// The share component's resources: images from HovrexCloud.bundle and texts from the
// HovrexCloud string table, both found through the application's main bundle.
class HXCContext {
public:
    // The process-wide instance, created once even when the first calls race.
    static std::shared_ptr<HXCContext> defaultContext();

    // A path inside the bundle with its extension ("Common/NavigationBarBG@2x.png"). Loaded
    // afresh on each call; none when the bundle, the file or the extension is missing, or when
    // the name would leave the bundle.
    std::shared_ptr<ui::Image> imageNamed(const std::string& name);
    // The table's text for key, or key itself.
    std::string localizedStringWithName(const std::string& key) const;

    // The components use defaultContext(); a separate instance serves tests that need a bundle
    // not opened yet.
    HXCContext();

private:
    // The bundle (opened on first use) and the table, both named after the component.
    ui::ComponentResources _resources;
};
