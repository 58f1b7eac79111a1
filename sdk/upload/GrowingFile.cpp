/*
 * Shares a file between the thread that writes it and a reader that sends it on, through one state
 * kept under the mutex. Each start opens the path for reading and raises the generation, which
 * tells a reader that bytes it took belong to an earlier start. An end or a failure is final: the
 * writer's later calls change nothing. Until then progress comes from the file's size, so a
 * waiting reader polls as well as listening for notifications.
 */
#include "sdk/upload/GrowingFile.h"

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdk {

namespace {
// The writer does not say how far it got; its size is looked at this often meanwhile.
constexpr auto kLook = std::chrono::milliseconds(20);
}  // namespace

// Descriptors handed out in a State are closed here, so a reader must be done with them first.
GrowingFile::~GrowingFile() {
    for (const int fd : fds_) ::close(fd);
}

void GrowingFile::begin(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.ended || !state_.failure.empty()) return;
        // Emptied here, with the new generation: a reader never takes the earlier start's
        // bytes for this one's, and one still reading them finds the file begun anew.
        const int emptied = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        // Neither open creates the file, so it must exist before this call. The read descriptor
        // then stays with this file even if the path is renamed.
        const int fd = emptied >= 0 ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
        if (emptied >= 0) ::close(emptied);
        if (fd < 0) {
            state_.failure = "cannot read " + path + " while it is written";
        } else {
            fds_.push_back(fd);
            state_.fd = fd;
            ++state_.generation;
            state_.written = 0;
        }
    }
    changed_.notify_all();
}

void GrowingFile::whole(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.ended || !state_.failure.empty()) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            state_.failure = "cannot read " + path;
        } else {
            fds_.push_back(fd);
            state_.fd = fd;
            ++state_.generation;
            state_.written = st.st_size;
            state_.ended = true;
        }
    }
    changed_.notify_all();
}

void GrowingFile::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.ended || !state_.failure.empty()) return;
        struct stat st {};
        if (state_.fd < 0 || ::fstat(state_.fd, &st) != 0) state_.failure = "the finished file cannot be read";
        else {
            state_.written = st.st_size;
            state_.ended = true;
        }
    }
    changed_.notify_all();
}

void GrowingFile::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.ended || !state_.failure.empty()) return;
        // An empty failure means none, so an empty reason needs a text to count.
        state_.failure = why.empty() ? std::string("the file was not made") : why;
    }
    changed_.notify_all();
}

GrowingFile::State GrowingFile::snapshot() const {
    State s = state_;
    struct stat st {};
    // The stored count stays 0 from begin until the end; the live size goes into the copy alone.
    // If fstat fails, the copy keeps that 0.
    if (!s.ended && s.fd >= 0 && ::fstat(s.fd, &st) == 0) s.written = st.st_size;
    return s;
}

GrowingFile::State GrowingFile::wait(int generation, std::int64_t have, const std::atomic<bool>& stop) const {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        State s = snapshot();
        // With generation 1 and have 4096, a size of 4096 waits on and 5000 returns. A file begun
        // again returns at once, even while still empty.
        if (s.ended || !s.failure.empty() || (s.generation != generation && s.generation > 0) ||
            (s.generation > 0 && s.written > have) || stop.load())
            return s;
        // Neither the writer's appends nor the stop flag notify, so the timeout is what gets them
        // noticed.
        changed_.wait_for(lock, kLook);
    }
}

GrowingFile::State GrowingFile::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshot();
}

int GrowingFile::generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_.generation;
}

}  // namespace sdk
