#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace server {

// The file operations the upload storage makes, in one place: the system's by default, and a
// test's or a fuzzer's that fails where a real disk does (full, read-only, an unlink refused).
// Each answers as the system call it is named after (-1 with errno set on failure).
class UploadDisk {
public:
    virtual ~UploadDisk() = default;
    virtual int open(const std::string& path, int flags, mode_t mode = 0);
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at);
    virtual int fdatasync(int fd);
    virtual int ftruncate(int fd, off_t size);
    virtual int truncate(const std::string& path, off_t size);
    virtual int unlink(const std::string& path);
    // Replaces `path` by `bytes` so that a crash leaves the old content or the new.
    virtual bool replace(const std::string& path, const std::string& bytes, std::string* error);
    // The bytes the folder's file system still has for us; -1 when it cannot be asked.
    virtual std::int64_t freeBytes(const std::string& dir);

    static std::shared_ptr<UploadDisk> system();
};

}  // namespace server
