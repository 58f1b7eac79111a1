#pragma once
#include <string>

namespace testhost {

// Where the tests find the source tree and the built resources, from the variables ctest sets
// (HOVREX_SOURCE_DIR, HOVREX_BUILD_DIR) or, when a test binary runs on its own, from its place
// in the build tree.
class TestPaths {
public:
    static std::string sourceDir();
    static std::string buildDir();
    // <build>/resources: the string tables and the two image bundles.
    static std::string resourcesDir() { return buildDir() + "/resources"; }
    // A fresh empty folder for this process (under the system's temporary folder).
    static std::string scratchDir();
    // Puts a few bytes at `path` (replacing a file, never following a link): what a scripted
    // recorder leaves.
    static void placeholder(const std::string& path);
};

}  // namespace testhost
