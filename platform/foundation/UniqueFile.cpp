/*
 * Creates a uniquely named file next to a path; the caller then owns both the open descriptor and
 * the file.
 */
#include "platform/foundation/UniqueFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fnd {

int UniqueFile::createBeside(const std::string& path, const std::string& suffix, std::string* name,
                             std::string* error, unsigned mode) {
    const std::string pattern = path + suffix + "XXXXXX";
    // mkostemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        // On failure `*name` is left as it was.
        if (error) *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return -1;
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
    *name = buf.data();
    return fd;
}

}  // namespace fnd
