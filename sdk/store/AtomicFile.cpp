/*
 * Replaces, reads and sets aside files by name. write() does a whole replacement in one call,
 * while createTemporary() and commit() split it for a writer that fills the file itself; both ways
 * end in renameOver(). The order is what protects the content: the bytes are flushed before the
 * rename, since otherwise a crash could leave the target's name on a file whose data never reached
 * the disk. Failures go through fail(), with errno saved before cleanup calls can change it.
 */
#include "sdk/store/AtomicFile.h"

#include "platform/foundation/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdk {

namespace {

namespace fs = std::filesystem;

// Returns false in every case, so a caller can report and return in one statement; a null `error`
// just skips the text.
bool fail(std::string* error, const std::string& what, const std::string& path, int code) {
    if (error) {
        // Built piecewise: GCC 12 warns falsely on the chained form.
        std::string text = what;
        text.append(" ").append(path).append(": ").append(std::strerror(code));
        *error = std::move(text);
    }
    return false;
}

std::string randomSuffix() {
    // One generator per thread, so concurrent writers need no lock around it.
    thread_local std::mt19937_64 gen{std::random_device{}()};
    // 16 hex digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
    return buf;
}

// A new file of a name nobody else holds: O_EXCL fails on any existing name, a planted symbolic
// link included, and O_NOFOLLOW refuses a link in the last component as well.
int createUnique(const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = prefix + randomSuffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another try; other errors, such as a missing folder, go back
        // at once with errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Renames the flushed `tmp` over `path` and makes the rename last; removes `tmp` on failure.
bool renameOver(const std::string& tmp, const std::string& path, std::string* error) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int code = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot replace", path, code);
    }
    fs::path dir = fs::path(path).parent_path();
    // A bare name such as "a.json" has an empty parent, which stands for the current folder.
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace

std::string AtomicFile::createTemporary(const std::string& path, std::string* error) {
    std::string tmp;
    const int fd = createUnique(temporaryPrefixFor(path), tmp);
    if (fd < 0) {
        fail(error, "cannot create", tmp, errno);
        return "";
    }
    ::close(fd);
    return tmp;
}

bool AtomicFile::commit(const std::string& temporary, const std::string& path, std::string* error) {
    // The writer used a descriptor of its own; fsync works on the file, so a fresh read-only one
    // is enough to flush it.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, "cannot flush", temporary, code);
    }
    ::close(fd);
    return renameOver(temporary, path, error);
}

bool AtomicFile::write(const std::string& path, const std::string& bytes, std::string* error,
                       const std::function<void()>& beforeRename) {
    std::string tmp;
    const int fd = createUnique(temporaryPrefixFor(path), tmp);
    if (fd < 0) return fail(error, "cannot create", tmp, errno);
    // For failures while fd is still open: errno is taken before anything else, then the file is
    // closed and removed.
    auto abandon = [&](const char* what) {
        const int code = errno;
        fail(error, what, tmp, code);
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept only part: if 4096 of 10000 bytes are taken, the next round starts at
        // offset 4096 with 5904 left. An interrupted call is repeated from the same offset.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for abandon() to report.
            if (n == 0) errno = ENOSPC;
            return abandon("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("cannot flush");
    // Not through abandon(), which would close the same descriptor a second time.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot close", tmp, code);
    }
    if (beforeRename) beforeRename();
    return renameOver(tmp, path, error);
}

bool AtomicFile::read(const std::string& path, std::string& bytes, std::string* error, std::size_t maxBytes,
                      bool* denied) {
    fnd::RegularFile::Problem problem = fnd::RegularFile::Problem::None;
    const bool ok = fnd::RegularFile::read(path, bytes, maxBytes, error, &problem);
    // Set on success too, so the caller's variable needs no initial value.
    if (denied) *denied = problem == fnd::RegularFile::Problem::Denied;
    return ok;
}

void AtomicFile::removeLeftovers(const std::string& path) {
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp.";
    std::error_code ec;
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // With `ec` given, a folder that cannot be opened yields an empty range instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // The name must be longer than the prefix: "a.json.tmp.x" matches for "a.json",
        // "a.json.tmp." does not.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            // Ignored, so one file that cannot be removed does not keep the others.
            std::error_code removeError;
            fs::remove(e.path(), removeError);
        }
    }
}

std::string AtomicFile::moveAside(const std::string& path, const std::string& suffix, std::string* error) {
    // With the suffix ".bad", "a.json" tries "a.json.bad", then "a.json.bad.1" and so on up to
    // ".999".
    for (int n = 0; n < 1000; ++n) {
        // Built piecewise: GCC 12 warns falsely on the chained form at -O3.
        std::string to = path;
        to.append(suffix);
        if (n > 0) to.append(".").append(std::to_string(n));
        // A hard link never replaces an existing name; the original goes once the copy exists.
        // (Folders and other non-files cannot be linked; they are renamed when the name is free.)
        if (::link(path.c_str(), to.c_str()) == 0) {
            ::unlink(path.c_str());
            return to;
        }
        if (errno == EEXIST) continue;
        struct stat st {};
        // rename would replace an existing name, so the name is tested first; lstat also counts a
        // dangling link as taken.
        if (::lstat(to.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), to.c_str()) == 0) return to;
        fail(error, "cannot move aside", path, errno);
        return {};
    }
    fail(error, "cannot move aside", path, EEXIST);
    return {};
}

}  // namespace sdk
