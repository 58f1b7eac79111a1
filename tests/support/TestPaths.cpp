/*
 * Finds the folders the tests work with. An environment variable wins when set and not empty;
 * otherwise the path is worked out from where the running binary lies.
 */
#include "tests/support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace testhost {

namespace fs = std::filesystem;

std::string TestPaths::buildDir() {
    if (const char* env = std::getenv("HOVREX_BUILD_DIR"); env && *env) return env;
    // <build>/tests/<binary>
    std::error_code ec;
    // With an error code passed, a failed read does not throw, and "." is returned.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().parent_path().string();
}

std::string TestPaths::sourceDir() {
    if (const char* env = std::getenv("HOVREX_SOURCE_DIR"); env && *env) return env;
    // The build tree lives at <source>/build/<name>.
    return fs::path(buildDir()).parent_path().parent_path().string();
}

std::string TestPaths::scratchDir() {
    // The initializer runs once per process, so later calls return the same folder without
    // emptying it again.
    static const std::string dir = [] {
        fs::path base = fs::temp_directory_path() / ("hovrex-test-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        return base.string();
    }();
    return dir;
}

}  // namespace testhost
