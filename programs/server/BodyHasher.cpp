#include "programs/server/BodyHasher.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace server {

using namespace sdk;

struct BodyHasher::Job {
    std::unique_ptr<TusChecksum> sum;
    int fd = -1;
    std::int64_t from = 0;
    // Under the hasher's lock.
    std::int64_t written = 0, hashed = 0;
    bool asked = false, cancelled = false, failed = false;
    ~Job() {
        if (fd >= 0) ::close(fd);
    }
};

BodyHasher::BodyHasher(std::function<void()> wake) : wake_(std::move(wake)), thread_([this] { run(); }) {}

BodyHasher::~BodyHasher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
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

void BodyHasher::wrote(Job& job, std::int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        job.written += bytes;
    }
    work_.notify_one();
}

bool BodyHasher::ready(Job& job) {
    std::lock_guard lock(mutex_);
    return job.failed || job.hashed == job.written;
}

std::optional<std::string> BodyHasher::digest(Job& job) {
    std::lock_guard lock(mutex_);
    if (job.failed) return std::string();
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
}

void BodyHasher::run() {
    std::vector<char> buffer(1 << 20);
    std::unique_lock lock(mutex_);
    while (true) {
        std::erase_if(jobs_, [](const auto& j) { return j->cancelled || j->failed; });
        auto due = std::find_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->hashed < j->written; });
        if (due == jobs_.end()) {
            if (stop_) return;
            work_.wait(lock);
            continue;
        }
        const std::shared_ptr<Job> job = *due;
        const std::int64_t at = job->from + job->hashed;
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(job->written - job->hashed, buffer.size()));
        lock.unlock();
        ssize_t got;
        do {
            got = ::pread(job->fd, buffer.data(), n, at);
        } while (got < 0 && errno == EINTR);
        if (got > 0) job->sum->add(buffer.data(), static_cast<std::size_t>(got));
        lock.lock();
        if (got <= 0) job->failed = true;
        else job->hashed += got;
        if (job->asked && (job->failed || job->hashed == job->written)) {
            job->asked = false;
            lock.unlock();
            wake_();
            lock.lock();
        }
    }
}

}  // namespace server
