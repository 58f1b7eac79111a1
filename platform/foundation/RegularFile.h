#pragma once
#include <cstddef>
#include <string>

namespace fnd {

// Opening and reading outside files safely: only regular files are accepted, and the check is
// made on the opened descriptor before anything can block (a FIFO or device opened without
// O_NONBLOCK would wait forever), so a swapped path cannot slip past it. Sizes are checked
// before any memory is taken. Any thread.
class RegularFile {
public:
    enum class Problem { None, Missing, Denied, Directory, NotRegular, TooLarge, ReadFailed };

    // A read-only descriptor (blocking mode, close-on-exec) or -1 with the reason.
    static int open(const std::string& path, Problem* problem = nullptr, std::string* error = nullptr);

    // The whole file into `bytes`; false with the reason when it is not a regular file, cannot be
    // read or holds more than `maxBytes`.
    static bool read(const std::string& path, std::string& bytes, std::size_t maxBytes,
                     std::string* error = nullptr, Problem* problem = nullptr);
};

}  // namespace fnd
