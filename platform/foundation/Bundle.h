#pragma once
#include <memory>
#include <optional>
#include <string>

namespace fnd {

// A folder of resources. Lookups never leave the folder: a name or type that would ("../x",
// "/etc/x") gives none.
class Bundle {
public:
    static Bundle& mainBundle();
    // The application's resource folder (the host and tests set it); the executable's folder by
    // default.
    static void setMainBundlePath(std::string path);

    // A bundle at an existing directory, or none.
    static std::shared_ptr<Bundle> initWithPath(const std::string& path);

    const std::string& bundlePath() const { return path_; }
    // name may contain "/" to name a file in a subfolder; type is the extension without the dot
    // (empty: name is the whole file name). Gives the full path of an existing file, or none.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type) const;
    // Looks key up in <language>.lproj/<table>.strings (table empty: "Localizable"), falling
    // back to English; a missing table or key gives value, or key when value is empty.
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table) const;

    explicit Bundle(std::string path) : path_(std::move(path)) {}

private:
    std::string path_;
};

// The user's languages in order of preference, from LANGUAGE / LC_ALL / LC_MESSAGES / LANG,
// as .lproj folder names ("zh-Hans", "en"); English is always last.
std::vector<std::string> preferredLanguages();
void setPreferredLanguages(std::vector<std::string> languages);  // tests; empty: environment

}  // namespace fnd
