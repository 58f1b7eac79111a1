#pragma once
#include <string>
#include <vector>

namespace sdk {

// Where a path that came from outside (a sidecar, say) really leads: every link and ".." taken
// out (realpath), then checked to lie inside one of the given folders (resolved the same way).
class ContainedPath {
public:
    // The resolved path of an existing file inside one of `folders`; empty otherwise.
    static std::string resolveWithin(const std::string& path, const std::vector<std::string>& folders);
};

}  // namespace sdk
