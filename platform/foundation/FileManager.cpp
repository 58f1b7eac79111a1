/*
 * Answers questions about paths, deletes them and chooses the directory for temporary files. The
 * path methods keep no state; the temporary directory lives in one mutex-guarded record holding
 * the override, the folder in use and the process that set it up. temporaryDirectory() fills that
 * record on first use and registers removeOwnFolder() to delete a folder it made.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    // For a path that does not exist the count is 0 with no error. On failure the count is the
    // largest value of its type, so ec has to be tested as well.
    return !ec && removed > 0;
}

namespace {

struct TempDir {
    std::mutex mutex;
    std::string override;
    // This process's own folder, and the process that made it: a forked child makes its own
    // and never removes its parent's.
    std::string own;
    pid_t ownedBy = 0;
    bool made = false;  // false: the shared folder stands in, and is never removed
    bool removalRegistered = false;
};

TempDir& tempDir() {
    // Never destroyed: the exit handler still needs the mutex and the path.
    static TempDir* t = new TempDir;
    return *t;
}

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

void removeOwnFolder() {
    TempDir& t = tempDir();
    std::string dir;
    {
        std::lock_guard lock(t.mutex);
        // A forked child inherits both this record and the exit handler; without the process check
        // its exit would delete the parent's folder.
        if (t.ownedBy != ::getpid() || !t.made) return;
        // The path is taken under the lock and deleted after it, so other callers do not wait for
        // the disk.
        dir = std::move(t.own);
        t.own.clear();
        t.ownedBy = 0;
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace

std::string temporaryDirectory() {
    TempDir& t = tempDir();
    const char* env = std::getenv("TMPDIR");
    const std::string shared = withSlash(env && *env ? env : "/tmp");
    std::string failure;
    {
        std::lock_guard lock(t.mutex);
        if (!t.override.empty()) return withSlash(t.override);
        // After a fork the ids differ, so the child falls through and makes its own folder.
        if (t.ownedBy == ::getpid()) return t.own;
        // mkdtemp makes the folder 0700 under a name no other process holds.
        std::string pattern = shared + "hovrex-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so afterwards pattern holds the
        // real path.
        if (::mkdtemp(pattern.data())) {
            t.own = withSlash(pattern);
            t.ownedBy = ::getpid();
            t.made = true;
            if (!t.removalRegistered) t.removalRegistered = std::atexit(removeOwnFolder) == 0;
            return t.own;
        }
        failure = std::error_code(errno, std::generic_category()).message();
        // Said once: later calls find the same trouble and stay quiet.
        t.own = shared;
        t.ownedBy = ::getpid();
        t.made = false;
    }
    // The lock is released by now, so a sink that asks for the temporary directory does not
    // deadlock.
    Log::write("temporary directory: cannot make a private folder in " + shared + " (" + failure +
               "); using the shared one");
    return shared;
}

void setTemporaryDirectory(std::string dir) {
    TempDir& t = tempDir();
    std::lock_guard lock(t.mutex);
    t.override = std::move(dir);
}

}  // namespace fnd
