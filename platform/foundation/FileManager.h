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
    bool removeItemAtPath(const std::string& path) const;
};

// The platform's temporary directory, always ending in "/". TMPDIR unless overridden.
std::string temporaryDirectory();
void setTemporaryDirectory(std::string dir);  // tests and hosts

}  // namespace fnd
