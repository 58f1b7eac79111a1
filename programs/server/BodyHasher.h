#pragma once
#include "sdk/upload/TusChecksum.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace server {

// Checks request bodies against their Upload-Checksum on a thread of its own, reading back from
// the page cache what the server's thread has just written: the hashing runs beside the
// receiving instead of after it, so a checked upload keeps its pace. The server's thread tells
// it what it wrote and asks for the digest at the body's end; `wake` is called (on the
// hasher's thread) when a digest it asked for too early is ready.
class BodyHasher {
public:
    struct Job;

    explicit BodyHasher(std::function<void()> wake);
    ~BodyHasher();
    BodyHasher(const BodyHasher&) = delete;
    BodyHasher& operator=(const BodyHasher&) = delete;

    // Hashes the file at `path` from `from` on, as its bytes are written; none when the file
    // cannot be opened.
    std::shared_ptr<Job> begin(std::unique_ptr<sdk::TusChecksum> sum, const std::string& path, std::int64_t from);
    // `bytes` more are in the file.
    void wrote(Job& job, std::int64_t bytes);
    // The digest of every byte written, or none while the hashing lags behind (`wake` follows);
    // an empty digest when the file could not be read back.
    std::optional<std::string> digest(Job& job);
    // Whether digest() would answer now.
    bool ready(Job& job);
    // The body ended otherwise: its job is dropped.
    void cancel(Job& job);

private:
    void run();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::shared_ptr<Job>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace server
