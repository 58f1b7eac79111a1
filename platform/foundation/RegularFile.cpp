/*
 * Opens a path and accepts it only if the descriptor obtained refers to a regular file, then
 * optionally reads it whole under a size cap. read() builds on open() and owns the descriptor from
 * then on, closing it on each way out. Failures go through refuse(), which fills in whichever of
 * the kind and the text the caller asked for.
 */
#include "platform/foundation/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

// Returns -1 so that open() can hand the result straight back as its descriptor.
int refuse(RegularFile::Problem kind, std::string text, RegularFile::Problem* problem, std::string* error) {
    if (problem) *problem = kind;
    if (error) *error = std::move(text);
    return -1;
}

}  // namespace

int RegularFile::open(const std::string& path, Problem* problem, std::string* error) {
    if (problem) *problem = Problem::None;
    // c_str() would end at an embedded NUL, so "a.txt", NUL, ".png" would open a.txt instead.
    if (path.empty() || path.find('\0') != std::string::npos)
        return refuse(Problem::Missing, "no such file: " + path, problem, error);
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; O_NOCTTY keeps a
    // terminal from becoming ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Copied at once, since building the message may change errno.
        const int e = errno;
        std::string why = path + ": " + std::strerror(e);
        // ENOTDIR means that a parent in the path is not a folder, as in "notes.txt/x", so nothing
        // can exist there.
        if (e == ENOENT || e == ENOTDIR) return refuse(Problem::Missing, "no such file: " + path, problem, error);
        if (e == EACCES || e == EPERM) return refuse(Problem::Denied, "permission denied: " + path, problem, error);
        return refuse(Problem::ReadFailed, "cannot open " + why, problem, error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return refuse(Problem::ReadFailed, "cannot inspect " + path, problem, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return refuse(Problem::Directory, "a folder, not a file: " + path, problem, error);
        return refuse(Problem::NotRegular, "not a regular file: " + path, problem, error);
    }
    // Regular files never block; clear the flag so callers see ordinary reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The caller now owns the descriptor and must close it.
    return fd;
}

bool RegularFile::read(const std::string& path, std::string& bytes, std::size_t maxBytes, std::string* error,
                       Problem* problem) {
    const int fd = open(path, problem, error);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        refuse(Problem::TooLarge, "too large: " + path, problem, error);
        return false;
    }
    // A refusal before this point leaves the caller's bytes as they were; a later one leaves
    // whatever had been read.
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    // The size can change under us (a file being written): never read past the cap.
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal arrived before any data did; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            refuse(Problem::ReadFailed, "cannot read " + path + ": " + std::strerror(e), problem, error);
            return false;
        }
        if (n == 0) break;
        // Exactly maxBytes is accepted. With a cap of 20000 and a file that has grown, a first
        // read of 16384 fits, and a second of 5000 would make 21384 and is refused before it is
        // appended.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            refuse(Problem::TooLarge, "too large: " + path, problem, error);
            return false;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace fnd
