/*
 * Creates a recording's temporary file in the same folder as its final path and later renames it
 * into place. Sharing the folder keeps the rename within one file system, where it replaces an
 * existing file in a single step.
 */
#include "sdk/capture/CaptureFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sdk {

namespace {

// "clip.mp4" gives ".", "/clip.mp4" gives "/" and "/tmp/clip.mp4" gives "/tmp".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool CaptureFile::folderWritable(const std::string& path) {
    if (path.empty() || path.back() == '/') return false;
    struct stat st {};
    const std::string folder = folderOf(path);
    // Adding an entry to a folder takes both write and search permission.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

int CaptureFile::createBeside(const std::string& path, std::string* tempPath, std::string* error) {
    std::string name = path + ".recording-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return -1;
    }
    ::fchmod(fd, 0644);
    *tempPath = buf.data();
    return fd;
}

bool CaptureFile::commit(const std::string& tempPath, const std::string& path, std::string* error) {
    if (::rename(tempPath.c_str(), path.c_str()) == 0) return true;
    // The reason is built before unlink, which could change errno.
    if (error) *error = "cannot move the recording to " + path + ": " + std::strerror(errno);
    ::unlink(tempPath.c_str());
    return false;
}

}  // namespace sdk
