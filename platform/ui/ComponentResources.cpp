/*
 * Finds one component's images and texts through the main bundle and logs what is lacking. Both
 * lookups first pass through reportOnce, which checks a main-bundle folder when it differs from
 * the last one checked. The image bundle is opened on first need and then kept, while each image
 * is loaded anew. A failed lookup yields a null image, so callers must expect one.
 */
#include "platform/ui/ComponentResources.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

namespace ui {

ComponentResources::ComponentResources(std::string component) : component_(std::move(component)) {}

ComponentResources::~ComponentResources() = default;

std::shared_ptr<Image> ComponentResources::imageNamed(const std::string& name) {
    reportOnce();
    if (!bundle_) {
        // Looked for again on every call until it shows up.
        if (auto path = fnd::Bundle::mainBundle().pathForResource(component_, "bundle"))
            bundle_ = fnd::Bundle::initWithPath(*path);
    }
    // Only the part after the last slash is searched for a dot, so a dot in a folder name is not
    // taken for an extension.
    const std::string::size_type slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string::size_type dot = last.rfind('.');
    if (dot == std::string::npos || dot + 1 == last.size() || !bundle_) return nullptr;
    const std::string ext = last.substr(dot + 1);

    // The search covers the whole name, folders included, and always succeeds because the
    // extension came from it. For "icons/play.png" the cut is at 10, giving resource "icons/play"
    // and extension "png".
    const std::string::size_type cut = name.find("." + ext);
    const auto path = bundle_->pathForResource(name.substr(0, cut), ext);
    return path ? Image::imageWithContentsOfFile(*path) : nullptr;
}

std::string ComponentResources::localizedStringWithName(const std::string& key) const {
    reportOnce();
    return fnd::Bundle::mainBundle().localizedStringForKey(key, "", component_);
}

void ComponentResources::reportOnce() const {
    const std::string folder = fnd::Bundle::mainBundle().bundlePath();
    // Only the latest folder is remembered, so going back to an earlier one checks it again.
    if (checkedIn_ == folder) return;
    checkedIn_ = folder;
    if (const std::string missing = missingResources(folder, {component_}); !missing.empty())
        fnd::Log::write(component_ + ": " + missing);
}

std::string ComponentResources::missingResources(const std::string& folder,
                                                 const std::vector<std::string>& components) {
    // If the folder does not open as a bundle, every table and image bundle counts as missing.
    const auto bundle = fnd::Bundle::initWithPath(folder);
    std::string lacks;
    bool texts = false, images = false;
    for (const auto& component : components) {
        auto add = [&lacks](const std::string& what) { lacks += (lacks.empty() ? "" : ", ") + what; };
        // Where the texts are read from: a table at the top is not one.
        bool table = false;
        // A table in any one preferred language is enough.
        for (const auto& language : fnd::preferredLanguages())
            table = table || (bundle && bundle->pathForResource(language + ".lproj/" + component, "strings"));
        if (!table) {
            add("no string table " + component + ".strings");
            texts = true;
        }
        // The path alone does not count; it must also open as a bundle.
        const auto imagesAt = bundle ? bundle->pathForResource(component, "bundle") : std::nullopt;
        if (!imagesAt || !fnd::Bundle::initWithPath(*imagesAt)) {
            add("no image bundle " + component + ".bundle");
            images = true;
        }
    }
    if (lacks.empty()) return "";
    const auto& main = fnd::Bundle::mainBundle();
    // For the main bundle, the list shows where the search went; for another folder, just that
    // folder.
    const std::vector<std::string> tried =
        folder == main.bundlePath() ? fnd::Bundle::mainBundleFoldersTried() : std::vector<std::string>{folder};
    std::string in;
    // The list is left out when it would only repeat the folder already named in the message.
    for (const auto& t : tried) in += (in.empty() ? "" : ", ") + t;
    in = tried.size() == 1 && tried.front() == folder ? "" : " (looked in " + in + ")";
    // The flags cover all components together, so one lacking texts and another lacking images
    // give the combined wording.
    std::string effect = texts && images ? "texts show as their keys and images stay empty"
                         : texts         ? "texts show as their keys"
                                         : "images stay empty";
    return lacks + " in " + folder + in + "; " + effect +
           " (HOVREX_RESOURCES or fnd::Bundle::setMainBundlePath names the folder)";
}

}  // namespace ui
