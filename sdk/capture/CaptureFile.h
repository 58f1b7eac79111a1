#pragma once
#include <string>

namespace sdk {

// A recording's file: written under a temporary name beside its path and renamed over the path
// only when complete, so the path never holds half a file.
class CaptureFile {
public:
    // Whether a file could be created at `path` (its folder exists and is writable).
    static bool folderWritable(const std::string& path);
    // Creates a new, empty temporary file beside `path`; its descriptor (-1 with the reason on
    // failure), its name in *tempPath.
    static int createBeside(const std::string& path, std::string* tempPath, std::string* error);
    // Renames the finished temporary file to `path`; on failure removes it and says why.
    static bool commit(const std::string& tempPath, const std::string& path, std::string* error);
};

}  // namespace sdk
