#pragma once
// The upload storage's disk, failing as a real one does when asked: full past a quota,
// read-only, or refusing to remove files. The same as root (who passes every permission).
#include "programs/server/UploadDisk.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fcntl.h>

namespace sdktest {

class FaultDisk : public server::UploadDisk {
public:
    explicit FaultDisk(std::string dir) : dir_(std::move(dir)) {}

    // Set by a test while the server's threads use the disk.
    std::atomic<bool> readOnly{false};
    std::atomic<bool> refuseUnlink{false};
    std::atomic<std::int64_t> quota{-1};  // bytes the folder may hold; -1: no limit

    // What the folder's files take now.
    std::int64_t used() const {
        std::int64_t n = 0;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir_, ec))
            if (f.is_regular_file(ec)) n += static_cast<std::int64_t>(f.file_size(ec));
        return n;
    }

    int open(const std::string& path, int flags, mode_t mode) override {
        if (readOnly && (flags & (O_WRONLY | O_RDWR | O_CREAT))) return fail(EROFS);
        return UploadDisk::open(path, flags, mode);
    }
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t at) override {
        if (readOnly) return fail(EROFS);
        if (quota >= 0) {
            const std::int64_t room = quota - used();
            if (room <= 0) return fail(ENOSPC);
            size = std::min<std::size_t>(size, static_cast<std::size_t>(room));
        }
        return UploadDisk::pwrite(fd, data, size, at);
    }
    int ftruncate(int fd, off_t size) override { return readOnly ? fail(EROFS) : UploadDisk::ftruncate(fd, size); }
    int truncate(const std::string& path, off_t size) override { return readOnly ? fail(EROFS) : UploadDisk::truncate(path, size); }
    int unlink(const std::string& path) override {
        if (readOnly) return fail(EROFS);
        if (refuseUnlink) return fail(EACCES);
        return UploadDisk::unlink(path);
    }
    bool replace(const std::string& path, const std::string& bytes, std::string* error) override {
        if (readOnly || (quota >= 0 && used() + static_cast<std::int64_t>(bytes.size()) > quota)) {
            if (error) *error = path + ": " + (readOnly ? "read-only" : "no space left");
            return false;
        }
        return UploadDisk::replace(path, bytes, error);
    }

    std::int64_t freeBytes(const std::string& dir) override {
        return quota >= 0 ? std::max<std::int64_t>(0, quota - used()) : UploadDisk::freeBytes(dir);
    }

private:
    static int fail(int code) {
        errno = code;
        return -1;
    }
    std::string dir_;
};

}  // namespace sdktest
