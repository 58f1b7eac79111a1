#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {

// A folder of resources. Lookups never leave the folder: a name or type that would ("../x",
// "/etc/x", "a/../../x") gives none. Lookups may run on any thread; the main bundle's path is
// set during start-up.
class Bundle {
public:
    static Bundle& mainBundle();
    // The application's resource folder (the host and tests set it); empty: the default. A game
    // built against the installed package calls it once at start with HOVREX_RESOURCE_DIR,
    // which the CMake package defines for it (pkg-config: the variable resourcedir).
    static void setMainBundlePath(std::string path);
    // Where the main bundle starts: $HOVREX_RESOURCES when set, else <executable's folder>/../
    // share/hovrex/resources when it exists (a program installed with the package), else the
    // resources folder of the prefix the libraries were configured for when it exists, else the
    // executable's folder.
    static std::string defaultMainBundlePath();

    // A bundle at an existing directory, or none.
    static std::shared_ptr<Bundle> initWithPath(const std::string& path);

    const std::string& bundlePath() const { return path_; }
    // name may contain "/" to name a file in a subfolder; type is the extension without the dot
    // (empty: name is the whole file name). Gives the full path of an existing file or folder,
    // looked for at the top and then in the preferred languages' .lproj folders, or none.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type) const;
    // Looks key up in <language>.lproj/<table>.strings (table empty: "Localizable") for each
    // preferred language in turn, English last; a missing table or key gives value, or key when
    // value is empty.
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table) const;

    explicit Bundle(std::string path);

private:
    struct TableCache;
    std::string path_;
    std::shared_ptr<TableCache> tables_;  // parsed tables by file, reloaded when a file changes
};

// The user's languages in order of preference, from LANGUAGE / LC_ALL / LC_MESSAGES / LANG,
// as .lproj folder names ("zh-Hans", "pt-BR", "pt", "en"); English always comes last unless the
// user named it earlier.
std::vector<std::string> preferredLanguages();
void setPreferredLanguages(std::vector<std::string> languages);  // tests; empty: environment

}  // namespace fnd
