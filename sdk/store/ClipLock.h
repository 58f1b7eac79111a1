#pragma once
#include <string>

namespace sdk {

// An advisory lock (flock) on "<path>.lock", held for the object's life, so that processes
// working on one clip's sidecar take turns: one loads or saves while the others wait. The lock
// file exists only while the lock is held (it is removed as the lock is let go), and the lock
// goes with the process, so a crash never leaves it held, only a stale file the next taker uses.
class ClipLock {
public:
    // Waits up to `seconds` for the lock; check `locked()`.
    explicit ClipLock(const std::string& path, double seconds = 5.0);
    ~ClipLock();
    ClipLock(const ClipLock&) = delete;
    ClipLock& operator=(const ClipLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace sdk
