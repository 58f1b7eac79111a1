/*
 * Hashes request bodies on one worker thread while the caller goes on receiving. begin() opens the
 * file and queues a job, wrote() appends pieces in body order, and run() takes them from the
 * front. digest() answers once the hashed count has caught up with the written one; asked earlier,
 * it leaves a flag that makes the worker call wake_. One mutex guards the job list, the pending
 * pieces, the counters and the free blocks, but file reads and hashing happen outside it.
 */
#include "programs/server/BodyHasher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <unistd.h>

namespace server {

using namespace sdk;

struct BodyHasher::Job {
    // Written and not yet hashed: a copy, or none (to be read back from the file).
    struct Piece {
        std::size_t size = 0;
        Block copy;
    };
    std::unique_ptr<TusChecksum> sum;
    int fd = -1;
    std::int64_t from = 0;
    // Under the hasher's lock.
    std::int64_t written = 0, hashed = 0;
    std::deque<Piece> pending;  // in the body's order
    bool asked = false, cancelled = false, failed = false;
    ~Job() {
        if (fd >= 0) ::close(fd);
    }
};

// thread_ is the last member declared, so the mutex, the condition and the lists exist before
// run() starts using them.
BodyHasher::BodyHasher(std::function<void()> wake) : wake_(std::move(wake)), thread_([this] { run(); }) {}

BodyHasher::~BodyHasher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    // run() looks at stop_ only when no piece is pending, so this waits until the queued work is
    // hashed.
    thread_.join();
}

std::shared_ptr<BodyHasher::Job> BodyHasher::begin(std::unique_ptr<TusChecksum> sum, const std::string& path, std::int64_t from) {
    auto job = std::make_shared<Job>();
    job->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (job->fd < 0 || !sum) return nullptr;
    job->sum = std::move(sum);
    job->from = from;
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
    return job;
}

void BodyHasher::wrote(Job& job, const char* data, std::size_t size) {
    std::vector<Job::Piece> pieces;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t left = size; left > 0;) {
            // A piece starts without a copy and keeps none if no block can be had. A write of 600
            // KiB becomes pieces of 256, 256 and 88 KiB.
            Job::Piece p{std::min(left, kBlockBytes), nullptr};
            if (!free_.empty()) {
                p.copy = std::move(free_.back());
                free_.pop_back();
            } else if (blocks_ < kMaxBlocks) {
                // Counts blocks ever made, not those in use, so the copies of all jobs together
                // stay within 32 x 256 KiB = 8 MiB.
                ++blocks_;
                p.copy = std::make_unique<char[]>(kBlockBytes);
            }
            left -= p.size;
            pieces.push_back(std::move(p));
        }
    }
    // Copied outside the lock: only this thread adds to a job.
    for (auto& p : pieces) {
        if (p.copy) std::memcpy(p.copy.get(), data, p.size);
        data += p.size;
    }
    {
        std::lock_guard lock(mutex_);
        job.written += static_cast<std::int64_t>(size);
        for (auto& p : pieces) {
            // Neighbouring pieces without a copy are merged into one, so the queue doesn't grow
            // with every write while the hasher is behind.
            if (!p.copy && !job.pending.empty() && !job.pending.back().copy) job.pending.back().size += p.size;
            else job.pending.push_back(std::move(p));
        }
    }
    work_.notify_one();
}

void BodyHasher::drop(Job& job) {
    for (auto& p : job.pending)
        if (p.copy) free_.push_back(std::move(p.copy));
    job.pending.clear();
}

bool BodyHasher::ready(Job& job) {
    std::lock_guard lock(mutex_);
    return job.failed || job.hashed == job.written;
}

std::optional<std::string> BodyHasher::digest(Job& job) {
    std::lock_guard lock(mutex_);
    if (job.failed) return std::string();
    // hashed moves only after the checksum has taken the bytes, so once the counts are equal the
    // worker is no longer adding to it.
    if (job.hashed < job.written) {
        job.asked = true;
        return std::nullopt;
    }
    // Done: the hasher no longer touches the job.
    job.cancelled = true;
    return job.sum->digest();
}

void BodyHasher::cancel(Job& job) {
    std::lock_guard lock(mutex_);
    job.cancelled = true;
    // A block the worker is hashing right now has already left pending; run() returns that one
    // itself.
    drop(job);
}

void BodyHasher::run() {
    std::vector<char> buffer(kBlockBytes);  // for the pieces read back from the file
    std::unique_lock lock(mutex_);
    while (true) {
        std::erase_if(jobs_, [this](const auto& j) {
            if (j->cancelled || j->failed) drop(*j);
            return j->cancelled || j->failed;
        });
        auto due = std::find_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->pending.empty(); });
        if (due == jobs_.end()) {
            if (stop_) return;
            work_.wait(lock);
            continue;
        }
        // A copy of the pointer, because begin() may grow jobs_ while the lock is released and
        // leave the iterator dangling.
        const std::shared_ptr<Job> job = *due;
        Job::Piece& front = job->pending.front();
        Block copy = std::move(front.copy);
        const std::size_t n = copy ? front.size : std::min(front.size, buffer.size());
        // A merged piece can exceed the buffer and is then taken in parts: 600 KiB leaves 344,
        // then 88, then nothing.
        if (copy || n == front.size) job->pending.pop_front();
        else front.size -= n;
        // Pieces are hashed in order, so the count hashed so far is also the offset within the
        // body.
        const std::int64_t at = job->from + job->hashed;
        lock.unlock();
        std::size_t got = copy ? n : 0;
        if (copy) job->sum->add(copy.get(), n);
        while (got < n) {
            const ssize_t r = ::pread(job->fd, buffer.data() + got, n - got, at + static_cast<std::int64_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;  // the body cannot be checked
            got += static_cast<std::size_t>(r);
        }
        if (!copy && got == n) job->sum->add(buffer.data(), n);
        lock.lock();
        if (copy) free_.push_back(std::move(copy));
        if (got != n) job->failed = true;
        else job->hashed += static_cast<std::int64_t>(n);
        if (job->asked && (job->failed || job->hashed == job->written)) {
            job->asked = false;
            // wake_ runs without the lock, so it may call digest() or ready(), which take the same
            // mutex.
            lock.unlock();
            wake_();
            lock.lock();
        }
    }
}

}  // namespace server
