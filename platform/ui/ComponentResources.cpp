/*
 * Finds a component's images and texts through the main bundle and logs when their source is
 * missing. Images come from a bundle opened on first need and kept in bundle_, so a later change
 * of main folder does not move them; texts ask the current main bundle on each call.
 */
#include "platform/ui/ComponentResources.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

namespace ui {

ComponentResources::ComponentResources(std::string component) : component_(std::move(component)) {}

ComponentResources::~ComponentResources() = default;

std::shared_ptr<Image> ComponentResources::imageNamed(const std::string& name) {
    if (!bundle_) {
        // Retried on every call until the bundle shows up; said once for each folder looked in.
        const fnd::Bundle& main = fnd::Bundle::mainBundle();
        if (auto path = main.pathForResource(component_, "bundle")) bundle_ = fnd::Bundle::initWithPath(*path);
        // Only the last reported folder is remembered, so repeated calls stay quiet until the main
        // folder changes.
        if (!bundle_ && imagesMissingIn_ != main.bundlePath()) {
            imagesMissingIn_ = main.bundlePath();
            fnd::Log::write(component_ + ": no image bundle " + component_ + ".bundle in " + imagesMissingIn_ +
                            "; its images stay empty (set the folder with fnd::Bundle::setMainBundlePath)");
        }
    }
    const std::string::size_type slash = name.rfind('/');
    // The extension is sought after the last slash, so a dot in a folder name is not taken for
    // one: "v1.2/icon" gives no image.
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = last.rfind('.');
    if (dot == std::string::npos || dot + 1 == last.size() || !bundle_) return nullptr;
    const std::string ext = last.substr(dot + 1);

    const std::string::size_type cut = name.find("." + ext);
    const auto path = bundle_->pathForResource(name.substr(0, cut), ext);
    return path ? Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string ComponentResources::localizedStringWithName(const std::string& key) const {
    const fnd::Bundle& main = fnd::Bundle::mainBundle();
    // This check only decides about logging; the lookup below runs either way.
    if (tableCheckedIn_ != main.bundlePath()) {
        tableCheckedIn_ = main.bundlePath();
        if (!main.pathForResource(component_, "strings"))
            fnd::Log::write(component_ + ": no string table " + component_ + ".strings in " + tableCheckedIn_ +
                            " (<language>.lproj); texts show as their keys (set the folder with "
                            "fnd::Bundle::setMainBundlePath)");
    }
    return main.localizedStringForKey(key, "", component_);
}

}  // namespace ui
