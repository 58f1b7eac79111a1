#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace fnd {

class FileManager {
public:
    static FileManager& defaultManager();
    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
    // Size in bytes, or none when the path cannot be read.
    std::optional<std::uint64_t> fileSizeAtPath(const std::string& path) const;
    // Removes a file or a whole directory; false when nothing was there or it could not go.
    bool removeItemAtPath(const std::string& path) const;
};

// The platform's temporary directory, always ending in "/". TMPDIR (else /tmp) unless
// overridden. Any thread.
std::string temporaryDirectory();
void setTemporaryDirectory(std::string dir);  // tests and hosts; empty: back to TMPDIR

}  // namespace fnd
