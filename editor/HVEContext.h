#pragma once
#include "platform/ui/ComponentResources.h"

#include <memory>
#include <string>

namespace ui {
class ApplicationDelegate;
class Image;
}

// The editor component's resources: images from HovrexEdit.bundle and texts from the
// HovrexEdit string table, both found through the application's main bundle. Also carries an
// orientation-lock flag and a weak reference to the application's delegate for the host.
class HVEContext {
public:
    // The process-wide instance, created once even when the first calls race.
    static std::shared_ptr<HVEContext> defaultContext();

    // A path inside the bundle with its extension ("MediaPlayer/PlayIcon@2x.png"). Loaded
    // afresh on each call; none when the bundle, the file or the extension is missing, or when
    // the name would leave the bundle.
    std::shared_ptr<ui::Image> imageNamed(const std::string& name);
    // The table's text for key, or key itself.
    std::string localizedStringWithName(const std::string& key) const;

    // A stored flag only: the editor's lock goes through the host context.
    bool interfaceOrientationLocked() const { return _interfaceOrientationLocked; }
    void setInterfaceOrientationLocked(bool locked) { _interfaceOrientationLocked = locked; }

    // None once the delegate has gone.
    std::shared_ptr<ui::ApplicationDelegate> appDelegater() const { return _appDelegater.lock(); }
    void setAppDelegater(std::weak_ptr<ui::ApplicationDelegate> d) { _appDelegater = std::move(d); }

    // The components use defaultContext(); a separate instance serves tests that need a bundle
    // not opened yet.
    HVEContext();

private:
    // The bundle (opened on first use) and the table, both named after the component.
    ui::ComponentResources _resources;
    bool _interfaceOrientationLocked = false;
    std::weak_ptr<ui::ApplicationDelegate> _appDelegater;
};
