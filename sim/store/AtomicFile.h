#pragma once
#include <functional>
#include <string>

namespace sim {

// Replaces a file so that a reader (or the next start after a crash) sees the old content or
// the new, never a mix: the bytes go to "<path>.tmp", are flushed to the disk, and the temporary
// file is renamed over the target; the folder is flushed too so the rename itself lasts.
class AtomicFile {
public:
    // `beforeRename` runs once the temporary file is complete and flushed (tests stop there).
    static bool write(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                      const std::function<void()>& beforeRename = {});
    // The whole file; false (with the reason) when it cannot be read or exceeds `maxBytes`.
    static bool read(const std::string& path, std::string& bytes, std::string* error = nullptr,
                     std::size_t maxBytes = 1 << 20);
    static std::string temporaryPathFor(const std::string& path) { return path + ".tmp"; }
};

}  // namespace sim
