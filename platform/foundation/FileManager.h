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

// The platform's temporary directory, always ending in "/": unless overridden, a folder private
// to this process, made on first use under TMPDIR (else /tmp) as "hovrex-XXXXXX" with mode 0700
// and removed with its contents when the process exits normally (a forked child that asks gets
// one of its own). Another process of the machine never sees or overwrites what is in it. When
// it cannot be made, TMPDIR itself, said once in the log. Any thread.
std::string temporaryDirectory();
void setTemporaryDirectory(std::string dir);  // tests and hosts; empty: back to TMPDIR

}  // namespace fnd
