/*
 * Replaces whole files through a temporary sibling and reads whole files up to a size limit.
 * Failures go through fail, which turns the current errno into text, so errno must still hold the
 * cause when it is called. The temporary name depends only on the target path, so writers of the
 * same path must exclude each other, as Recording::save does with ClipLock.
 */
#include "sim/store/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// Returns false in every case, so a caller can report and leave in one statement. A null error
// just drops the text.
bool fail(std::string* error, const std::string& what, const std::string& path) {
    if (error) {
        // Built piecewise: GCC 12 warns falsely on the chained form.
        std::string text = what;
        text.append(" ").append(path).append(": ").append(std::strerror(errno));
        *error = std::move(text);
    }
    return false;
}

}  // namespace

bool AtomicFile::write(const std::string& path, const std::string& bytes, std::string* error,
                       const std::function<void()>& beforeRename) {
    const std::string tmp = temporaryPathFor(path);
    // O_TRUNC discards what an interrupted earlier write may have left under the same temporary
    // name.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, "cannot create", tmp);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of zero counts as failure too; retrying it could loop forever.
        if (n <= 0) {
            fail(error, "cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        fail(error, "cannot flush", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        fail(error, "cannot close", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (beforeRename) beforeRename();
    // Up to this point the target is untouched, so every failure leaves the old content in place.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        fail(error, "cannot replace", path);
        ::unlink(tmp.c_str());
        return false;
    }
    // A bare file name has an empty parent, so the current folder is used. The new content is
    // already in place here, so trouble with flushing the folder does not turn the result into a
    // failure.
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = std::filesystem::current_path();
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool AtomicFile::read(const std::string& path, std::string& bytes, std::string* error, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // A file of the wrong kind sets no errno by itself, so one is supplied for the message,
        // after close() so that it cannot be overwritten.
        errno = EINVAL;
        return fail(error, "not a regular file:", path);
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return fail(error, "too large:", path);
    }
    // Earlier failures leave the caller's string unchanged; a later one can leave part of the file
    // in it.
    bytes.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(error, "cannot read", path);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        // The file may grow after fstat, so the limit is checked again after each block. The
        // string can pass it by at most one 8192-byte buffer.
        if (bytes.size() > maxBytes) {
            ::close(fd);
            errno = EFBIG;
            return fail(error, "too large:", path);
        }
    }
    ::close(fd);
    return true;
}

}  // namespace sim
