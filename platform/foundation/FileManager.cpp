#include "platform/foundation/FileManager.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fnd {

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) *isDirectory = false;
        return false;
    }
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<std::uint64_t> FileManager::fileSizeAtPath(const std::string& path) const {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool FileManager::removeItemAtPath(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    auto removed = std::filesystem::remove_all(path, ec);
    return !ec && removed > 0;
}

namespace {

struct TempDir {
    std::mutex mutex;
    std::string override;
};

TempDir& tempDir() {
    static TempDir* t = new TempDir;
    return *t;
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace

std::string temporaryDirectory() {
    TempDir& t = tempDir();
    {
        std::lock_guard lock(t.mutex);
        if (!t.override.empty()) return withSlash(t.override);
    }
    const char* env = std::getenv("TMPDIR");
    return withSlash(env && *env ? env : "/tmp");
}

void setTemporaryDirectory(std::string dir) {
    TempDir& t = tempDir();
    std::lock_guard lock(t.mutex);
    t.override = std::move(dir);
}

}  // namespace fnd
