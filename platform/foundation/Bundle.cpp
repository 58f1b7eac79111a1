/*
 * Finds resource files and translated strings inside one folder, and keeps the process's main
 * bundle and language list. Both lookups check the names they are given before building a path,
 * then walk preferredLanguages() and take the first hit; strings come from parsed tables cached
 * per file. The main bundle is one object, made on first use and later reassigned in place, so
 * references to it stay valid. A bundle's tables, the language override and the list of searched
 * folders each have their own mutex.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ResourceSearch.h"
#include "platform/foundation/StringTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace fnd {

// Copies of a Bundle share one of these through tables_, so a table parsed through one copy serves
// the others; a newly constructed Bundle starts with an empty one.
struct Bundle::TableCache {
    struct Loaded {
        std::int64_t mtimeNs = -1;
        // No real file has size -1, so a fresh entry is loaded on its first lookup.
        std::int64_t size = -1;
        std::map<std::string, std::string> entries;
    };
    std::mutex mutex;
    std::map<std::string, Loaded> byPath;
};

namespace {

// A relative path that stays inside its folder, with "." and empty parts removed, or none.
std::optional<std::string> insideRelative(const std::string& name) {
    // A NUL would cut the path short once it is passed on as a C string, and the file reached
    // would not be the name checked here.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t i = 0;
    // The last part ends at size(), which leaves i one past it and stops the loop. "a/./b/../c"
    // collects a and b, drops b at "..", then adds c: "a/c".
    while (i <= name.size()) {
        size_t slash = name.find('/', i);
        if (slash == std::string::npos) slash = name.size();
        std::string part = name.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;  // would climb out of the folder
            parts.pop_back();
        } else {
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (auto& p : parts) {
        if (!out.empty()) out.push_back('/');
        out += p;
    }
    return out;
}

bool isPlainComponent(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

struct Languages {
    std::mutex mutex;
    std::vector<std::string> override;
};

// Allocated once and never freed, so it stays usable by code that runs during static destruction.
Languages& languages() {
    static Languages* l = new Languages;
    return *l;
}

// "zh_CN.UTF-8" -> "zh-Hans"; "pt_BR" -> "pt-BR", "pt"; "C" -> nothing.
void addLocale(std::string locale, std::vector<std::string>& out) {
    if (auto at = locale.find_first_of(".@"); at != std::string::npos) locale.resize(at);
    if (locale.empty() || locale == "C" || locale == "POSIX") return;
    std::replace(locale.begin(), locale.end(), '_', '-');
    std::string lang = locale.substr(0, locale.find('-'));
    std::string region = locale.size() > lang.size() ? locale.substr(lang.size() + 1) : "";
    std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto tidy = [](const std::string& v) {
        return std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
    };
    // A "/" or other punctuation drops the whole locale, since the result is used in a folder
    // name; an empty region passes.
    if (lang.empty() || !tidy(lang) || !tidy(region)) return;
    auto push = [&](std::string v) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
    };
    // Chinese is named by script instead of region: "zh_HK" gives "zh-Hant", a bare "zh" gives
    // "zh-Hans", and no plain "zh" is added.
    if (lang == "zh") {
        bool traditional = region == "TW" || region == "HK" || region == "MO" || region == "Hant" ||
                           region.rfind("Hant", 0) == 0;
        push(traditional ? "zh-Hant" : "zh-Hans");
        return;
    }
    if (!region.empty()) push(lang + "-" + region);
    push(lang);
}

}  // namespace

Bundle::Bundle(std::string path)
    : path_(std::move(path)), tables_(std::make_shared<TableCache>()) {}

namespace {

// The main bundle's search, kept for the log lines of components that miss their resources.
struct MainSearch {
    std::mutex mutex;
    std::vector<std::string> tried;
};

MainSearch& mainSearch() {
    static auto* search = new MainSearch;
    return *search;
}

// Sets the main bundle's folder and what was looked at to find it.
void setMain(Bundle& main, std::string path, std::vector<std::string> tried) {
    // Assigning the whole object changes the path and the table cache together, so no string of
    // the old folder is served from the new one. The caller's mainBundle() has run before the lock
    // below, which matters because its first call takes the same mutex.
    main = Bundle(std::move(path));
    std::lock_guard lock(mainSearch().mutex);
    mainSearch().tried = std::move(tried);
}

}  // namespace

Bundle& Bundle::mainBundle() {
    static Bundle* bundle = [] {
        ResourceSearch::Result found = ResourceSearch::locate(ResourceSearch::ofProcess());
        auto* b = new Bundle(found.folder);
        std::lock_guard lock(mainSearch().mutex);
        mainSearch().tried = std::move(found.tried);
        return b;
    }();
    return *bundle;
}

std::string Bundle::locateMainBundle(const std::string& builtAgainst) {
    ResourceSearch::Result found = ResourceSearch::locate(ResourceSearch::ofProcess({builtAgainst}));
    // If this is the first use, mainBundle() runs its own search without builtAgainst; setMain
    // then replaces that folder and its list with the ones found here.
    setMain(mainBundle(), found.folder, std::move(found.tried));
    return mainBundle().bundlePath();
}

void Bundle::setMainBundlePath(std::string path) {
    if (path.empty()) {
        ResourceSearch::Result found = ResourceSearch::locate(ResourceSearch::ofProcess());
        setMain(mainBundle(), found.folder, std::move(found.tried));
    } else {
        setMain(mainBundle(), path, {path});
    }
}

std::vector<std::string> Bundle::mainBundleFoldersTried() {
    // Makes sure the first search has filled the list. It has to come before the lock, because
    // that search locks the same non-recursive mutex.
    mainBundle();
    std::lock_guard lock(mainSearch().mutex);
    return mainSearch().tried;
}

std::shared_ptr<Bundle> Bundle::initWithPath(const std::string& path) {
    bool isDirectory = false;
    if (!FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) || !isDirectory)
        return nullptr;
    return std::make_shared<Bundle>(path);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    std::string ext = type;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    if (!ext.empty() && !isPlainComponent(ext)) return std::nullopt;
    auto relative = insideRelative(name);
    if (!relative) return std::nullopt;
    std::string file = *relative + (ext.empty() ? "" : "." + ext);
    auto& fm = FileManager::defaultManager();
    std::string top = path_ + "/" + file;
    // The file at the top wins over a translated one. Name "img/logo" with type ".png" is tried as
    // img/logo.png, then as de.lproj/img/logo.png when German is preferred.
    if (fm.fileExistsAtPath(top)) return top;
    for (const auto& lang : preferredLanguages()) {
        std::string localized = path_ + "/" + lang + ".lproj/" + file;
        if (fm.fileExistsAtPath(localized)) return localized;
    }
    return std::nullopt;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& table) const {
    const std::string& fallback = value.empty() ? key : value;
    const std::string tableName = table.empty() ? "Localizable" : table;
    if (!isPlainComponent(tableName)) return fallback;

    for (const auto& lang : preferredLanguages()) {
        std::string file = path_ + "/" + lang + ".lproj/" + tableName + ".strings";
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Taken before the file is read: if the file changes in between, the older stamp is stored
        // and the next lookup parses it again.
        const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;

        // Held through the parse, so threads asking for the same new table parse it once, and
        // until the returned string has been copied out of the map.
        std::lock_guard lock(tables_->mutex);
        auto& loaded = tables_->byPath[file];
        if (loaded.mtimeNs != mtime || loaded.size != std::int64_t(st.st_size)) {
            StringTable parsed = StringTable::load(file);
            // Errors do not reject the file: the entries that were read are still used, and the
            // stamp stored below keeps an unchanged file from logging again on the next lookup.
            for (const auto& error : parsed.errors) Log::write("Bundle: " + file + ": " + error);
            loaded.entries = std::move(parsed.entries);
            loaded.mtimeNs = mtime;
            loaded.size = std::int64_t(st.st_size);
        }
        auto it = loaded.entries.find(key);
        if (it != loaded.entries.end()) return it->second;
    }
    return fallback;
}

std::vector<std::string> preferredLanguages() {
    {
        Languages& l = languages();
        std::lock_guard lock(l.mutex);
        // A non-empty override replaces the environment entirely. Names that are not a single path
        // component are dropped, so a list of nothing else gives just "en".
        if (!l.override.empty()) {
            std::vector<std::string> out;
            for (const auto& lang : l.override)
                if (isPlainComponent(lang)) out.push_back(lang);
            if (std::find(out.begin(), out.end(), "en") == out.end()) out.push_back("en");
            return out;
        }
    }
    std::vector<std::string> out;
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    // LANGUAGE is a colon-separated list of preferences and comes first.
    std::string list = env("LANGUAGE");
    for (size_t i = 0; i <= list.size();) {
        size_t colon = list.find(':', i);
        if (colon == std::string::npos) colon = list.size();
        addLocale(list.substr(i, colon - i), out);
        i = colon + 1;
    }
    // Only the first variable that is set counts, even when it adds nothing: LC_ALL=C hides LANG.
    // With LANGUAGE "de_AT:fr" and only LANG "it_IT.UTF-8" besides, the result is de-AT, de, fr,
    // it-IT, it, en.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = env(name);
        if (!v.empty()) {
            addLocale(v, out);
            break;
        }
    }
    if (std::find(out.begin(), out.end(), "en") == out.end()) out.push_back("en");
    return out;
}

void setPreferredLanguages(std::vector<std::string> list) {
    Languages& l = languages();
    std::lock_guard lock(l.mutex);
    l.override = std::move(list);
}

}  // namespace fnd
