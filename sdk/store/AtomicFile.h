#pragma once
#include <functional>
#include <string>

namespace sdk {

// Replaces a file so that a reader (or the next start after a crash) sees the old content or
// the new, never a mix: the bytes go to a temporary file of a unique name beside the target
// ("<path>.tmp.<random>", created exclusively and never through a symbolic link), are flushed
// to the disk, and the temporary file is renamed over the target; the folder is flushed too so
// the rename itself lasts. Writers of one path in several processes serialise with `ClipLock`.
class AtomicFile {
public:
    // `beforeRename` runs once the temporary file is complete and flushed (tests stop there).
    static bool write(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                      const std::function<void()>& beforeRename = {});
    // The whole file; false (with the reason) when it is not a regular file, cannot be read or
    // exceeds `maxBytes`. `denied` (when given) tells a permission problem from damage.
    static bool read(const std::string& path, std::string& bytes, std::string* error = nullptr,
                     std::size_t maxBytes = 1 << 20, bool* denied = nullptr);
    // For files another writer fills (a muxer): claims a fresh temporary name beside `path`
    // (created empty, exclusively); empty, with the reason, when it cannot.
    static std::string createTemporary(const std::string& path, std::string* error = nullptr);
    // Flushes the finished temporary file and renames it over `path` (the folder flushed too);
    // on failure the temporary file is removed.
    static bool commit(const std::string& temporary, const std::string& path, std::string* error = nullptr);
    // Every temporary file of `path` starts with this.
    static std::string temporaryPrefixFor(const std::string& path) { return path + ".tmp."; }
    // Removes temporary files that a run ending mid-write left for `path`; hold the path's lock.
    static void removeLeftovers(const std::string& path);
    // Moves `path` aside to "<path><suffix>", or "<path><suffix>.N" when that is taken, never
    // replacing an earlier copy; the name used, or empty (with the reason) when it failed.
    static std::string moveAside(const std::string& path, const std::string& suffix, std::string* error = nullptr);
};

}  // namespace sdk
