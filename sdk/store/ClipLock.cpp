#include "sdk/store/ClipLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdk {

ClipLock::ClipLock(const std::string& path, double seconds) {
    const std::string name = path + ".lock";
    // A bounded wait: a peer that hangs while holding the lock must not hang us too.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            error_ = "cannot open the lock " + name + ": " + std::strerror(errno);
            return;
        }
        bool held = false;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= until) {
                errno = EWOULDBLOCK;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!held) {
            error_ = "cannot lock " + name + ": " + std::strerror(errno);
            ::close(fd);
            return;
        }
        // The holder we waited for removes the file as it lets go: a lock on a file no longer
        // at the name guards nothing, so that one is dropped and the name opened afresh.
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino) {
            fd_ = fd;
            name_ = name;
            return;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= until) {
            error_ = "cannot lock " + name + ": it keeps being replaced";
            return;
        }
    }
}

ClipLock::~ClipLock() {
    if (fd_ < 0) return;
    // Removed while still held, so the lock file lasts no longer than the lock: a waiter that
    // opened it sees it gone and starts over on a fresh one.
    ::unlink(name_.c_str());
    ::close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace sdk
