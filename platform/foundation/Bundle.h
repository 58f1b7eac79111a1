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
    // A game built against the installed package calls it once at start with
    // HOVREX_RESOURCE_DIR, which the CMake package defines for it (pkg-config: the variable
    // resourcedir): the main bundle is looked for beside the executable first and in that
    // folder after (see ResourceSearch), so a game moved with its prefix keeps its texts and
    // images. Gives the folder chosen.
    static std::string locateMainBundle(const std::string& builtAgainst);
    // The application's resource folder, taken as it is (the host and tests set it); empty:
    // looked for as at start.
    static void setMainBundlePath(std::string path);
    // The folders looked at for the main bundle, in order, its own last (one when it was set).
    static std::vector<std::string> mainBundleFoldersTried();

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
