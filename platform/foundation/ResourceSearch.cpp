/*
 * Chooses the folder that resources are read from. ofProcess gathers the inputs from the
 * environment, the executable's location and the caller; locate turns them into one folder and the
 * list of places considered. A folder named by the environment wins unchecked, otherwise the first
 * candidate that exists does.
 */
#include "platform/foundation/ResourceSearch.h"

#include "platform/foundation/FileManager.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fnd {

namespace {

std::string executableFolder() {
    char buf[4096];
    // readlink() does not terminate the buffer, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string path(buf, size_t(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    bool isDirectory = false;
    return FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) && isDirectory;
}

// "/opt/game/bin/../share/x" -> "/opt/game/share/x": the log names folders as a user would type them.
std::string tidy(const std::string& path) {
    std::string out = std::filesystem::path(path).lexically_normal().string();
    // Normalizing keeps a trailing slash; without it, two spellings of one folder compare equal in
    // locate.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

ResourceSearch::Places ResourceSearch::ofProcess(std::vector<std::string> configured) {
    Places places;
    if (const char* env = std::getenv("HOVREX_RESOURCES"); env && *env) places.environment = env;
    places.executableFolder = executableFolder();
#ifdef HOVREX_INSTALLED_RESOURCES
    configured.emplace_back(HOVREX_INSTALLED_RESOURCES);
#endif
    places.configured = std::move(configured);
    return places;
}

ResourceSearch::Result ResourceSearch::locate(const Places& places) {
    Result result;
    // An explicit choice is kept even when it is wrong, so that the log names it.
    if (!places.environment.empty()) {
        result.folder = places.environment;
        result.tried = {places.environment};
        return result;
    }
    const std::string& exe = places.executableFolder;
    // For "/opt/game/bin" these are /opt/game/share/hovrex/resources and
    // /opt/game/bin/share/hovrex/resources.
    std::vector<std::string> candidates = {tidy(exe + "/../share/hovrex/resources"),
                                           tidy(exe + "/share/hovrex/resources")};
    for (const auto& folder : places.configured)
        if (!folder.empty()) candidates.push_back(tidy(folder));
    for (const auto& folder : candidates) {
        bool seen = false;
        for (const auto& t : result.tried) seen = seen || t == folder;
        if (seen) continue;
        result.tried.push_back(folder);
        if (isFolder(folder)) {
            result.folder = folder;
            return result;
        }
    }
    // With no candidate present, the executable's folder is used unchecked and listed, so the
    // chosen folder ends the list on this path too.
    result.folder = exe;
    result.tried.push_back(exe);
    return result;
}

}  // namespace fnd
