#pragma once
#include <memory>
#include <string>
#include <vector>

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
    // The component's table's text for key, or key itself.
    std::string localizedStringWithName(const std::string& key) const;

    const std::string& component() const { return component_; }

    // What folder lacks of each component's string table ("<component>.strings" in a
    // <language>.lproj) and image bundle ("<component>.bundle"), with the folders tried to find
    // it (the main bundle's search when it is the main bundle), as one line to log; empty when
    // nothing is missing. Both calls above log it once for each main-bundle folder.
    static std::string missingResources(const std::string& folder, const std::vector<std::string>& components);

private:
    void reportOnce() const;

    std::string component_;
    std::shared_ptr<fnd::Bundle> bundle_;
    mutable std::string checkedIn_;  // the main-bundle folder last checked
};

}  // namespace ui
