/*
 * Resolves a path and the permitted folders to their real locations, then compares them as text.
 */
#include "sdk/store/ContainedPath.h"

#include <climits>
#include <cstdlib>

namespace sdk {

namespace {

// realpath needs an existing target, so a missing file gives an empty result, as any other failure
// does.
std::string real(const std::string& path) {
    if (path.empty()) return {};
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string ContainedPath::resolveWithin(const std::string& path, const std::vector<std::string>& folders) {
    const std::string resolved = real(path);
    if (resolved.empty()) return {};
    for (const auto& folder : folders) {
        std::string root = real(folder);
        if (root.empty()) continue;
        // The root folder "/" already ends in a slash and must not become "//".
        if (root.back() != '/') root += '/';
        // A folder boundary, not a plain prefix: /store-other is not inside /store.
        if (resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0) return resolved;
    }
    return {};
}

}  // namespace sdk
