#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sdk {

// A file one thread writes front to back while another reads it (an export uploaded as it is
// made). The writer says when it starts writing the file from its first byte (again: what was
// read of an earlier start is void) and when it has ended or given up; the reader waits for
// bytes past those it has. Bytes once written must never change: only a writer that appends
// (a fragmented MP4, say) may use it.
class GrowingFile {
public:
    GrowingFile() = default;
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // The writer's side. `begin`: the file at `path` is written from its start from now on
    // (it is emptied here, before the writer's first byte); it fails the file when it cannot be
    // opened. `finish`: its size now is its
    // length. `fail`: it will not be complete. The first of finish and fail counts.
    void begin(const std::string& path);
    void finish();
    // The file at `path` is already whole (begun and finished at once; never emptied).
    void whole(const std::string& path);
    void fail(const std::string& why);

    struct State {
        int fd = -1;                // the file as begun (open for reading; owned here)
        int generation = 0;         // how many times it was begun; 0: not yet
        std::int64_t written = 0;   // its bytes so far
        bool ended = false;         // `written` is its length
        std::string failure;        // not empty: given up, with the reason
    };
    // Waits until the file holds more than `have` bytes, ends, fails, or is begun again (a
    // generation other than `generation`), or until `stop` is set.
    State wait(int generation, std::int64_t have, const std::atomic<bool>& stop) const;
    int generation() const;
    State now() const;

private:
    State snapshot() const;  // with the mutex held

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    State state_;
    std::vector<int> fds_;  // every file begun; a reader may still read an earlier one
};

}  // namespace sdk
