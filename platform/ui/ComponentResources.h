#pragma once
#include <memory>
#include <string>

namespace fnd {
class Bundle;
}

namespace ui {

class Image;

// One component's resources, both found through the application's main bundle: images in the
// bundle "<component>.bundle" and texts in the string table "<component>". Main thread only.
class ComponentResources {
public:
    explicit ComponentResources(std::string component);
    ~ComponentResources();

    // A path inside the bundle with its extension ("MediaPlayer/PlayIcon@2x.png"), cut at the
    // first "." + extension, so "a.png.png" names a.png. Loaded afresh on each call; none when
    // the bundle, the file or the extension is missing, or when the name would leave the bundle.
    // A missing bundle is looked for again on the next call.
    std::shared_ptr<Image> imageNamed(const std::string& name);
    // The component's table's text for key, or key itself. A missing bundle or table is said in
    // one log line naming the folder, once for each main-bundle folder.
    std::string localizedStringWithName(const std::string& key) const;

    const std::string& component() const { return component_; }

private:
    std::string component_;
    std::shared_ptr<fnd::Bundle> bundle_;
    // The main-bundle folders already reported as lacking the bundle, and checked for the table.
    std::string imagesMissingIn_;
    mutable std::string tableCheckedIn_;
};

}  // namespace ui
