/*
 * Passes the upload storage's file operations straight to the system calls of the same name, so -1
 * and errno reach the caller untouched; replacing a file goes through AtomicFile, and free space
 * is computed from statvfs.
 */
#include "programs/server/UploadDisk.h"

#include "sdk/store/AtomicFile.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace server {

using namespace sdk;

int UploadDisk::open(const std::string& path, int flags, mode_t mode) { return ::open(path.c_str(), flags, mode); }
ssize_t UploadDisk::pwrite(int fd, const void* data, std::size_t size, off_t at) { return ::pwrite(fd, data, size, at); }
int UploadDisk::fdatasync(int fd) { return ::fdatasync(fd); }
int UploadDisk::ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
int UploadDisk::truncate(const std::string& path, off_t size) { return ::truncate(path.c_str(), size); }
int UploadDisk::unlink(const std::string& path) { return ::unlink(path.c_str()); }

bool UploadDisk::replace(const std::string& path, const std::string& bytes, std::string* error) {
    return AtomicFile::write(path, bytes, error);
}

std::int64_t UploadDisk::freeBytes(const std::string& dir) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize: 1000 blocks
    // of 4096 bytes give 4096000. Widening first keeps the product in 64 bits.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

std::shared_ptr<UploadDisk> UploadDisk::system() {
    static const auto disk = std::make_shared<UploadDisk>();
    return disk;
}

}  // namespace server
