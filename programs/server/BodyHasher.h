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

// Checks request bodies against their Upload-Checksum on a thread of its own: the hashing runs
// beside the receiving instead of after it, so a checked upload keeps its pace. The server's
// thread hands it a copy of each piece it wrote (the copy of bytes still in the cache costs a
// fraction of reading them back from the file), and asks for the digest at the body's end;
// `wake` is called (on the hasher's thread) when a digest it asked for too early is ready.
// The copies have a fixed budget shared by all bodies; past it, the hasher reads the pieces
// back from the file instead, so a hasher that falls behind never holds more memory or the
// server's thread.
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
    // `size` more bytes, these, are in the file.
    void wrote(Job& job, const char* data, std::size_t size);
    // The digest of every byte written, or none while the hashing lags behind (`wake` follows);
    // an empty digest when the file could not be read back.
    std::optional<std::string> digest(Job& job);
    // Whether digest() would answer now.
    bool ready(Job& job);
    // The body ended otherwise: its job is dropped.
    void cancel(Job& job);

    static constexpr std::size_t kBlockBytes = 256 << 10;  // one copy; hashed while in the cache
    static constexpr int kMaxBlocks = 32;

private:
    using Block = std::unique_ptr<char[]>;
    void run();
    // A job's copies back to the free ones (under the lock).
    void drop(Job& job);

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::shared_ptr<Job>> jobs_;
    std::vector<Block> free_;  // blocks made and not in use
    int blocks_ = 0;           // blocks made
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace server
