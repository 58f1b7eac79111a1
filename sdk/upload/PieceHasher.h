#pragma once
#include "sdk/upload/TusChecksum.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sdk {

// Cuts a file into PATCH pieces and makes each one's Upload-Checksum ahead of its sending, on a
// thread of its own: the header goes before the body, so a piece hashed only when it is due
// would leave the link idle for its hash. The thread hashes on from `from` while the pieces
// before go; a piece asked for is what has been hashed since the last one (at least one read,
// at most `maxPiece`), so the sender waits only when nothing is, and the pieces grow or shrink
// with how the hashing keeps up with the link. The thread stops `aheadBytes` ahead
// of the sending (a long file is not read twice from the disk). A stop (the upload's, or the
// end of this object) ends the hashing within one read.
class PieceHasher {
public:
    static constexpr std::int64_t kBlockBytes = 256 << 10;  // one read: stays in the core's cache

    struct Piece {
        std::int64_t at = 0, size = 0;
        std::string checksum;  // "sha1 <base64>"; empty when the file could not be read, or stopped
    };

    PieceHasher(int fd, std::int64_t from, std::int64_t end, std::int64_t maxPiece, std::int64_t aheadBytes,
                const std::atomic<bool>& stop);
    ~PieceHasher();
    PieceHasher(const PieceHasher&) = delete;
    PieceHasher& operator=(const PieceHasher&) = delete;

    // Where the next piece starts.
    std::int64_t at();
    // The next piece (none past the end: size 0).
    Piece next();

private:
    void run();

    const int fd_;
    const std::int64_t end_, maxPiece_, aheadBytes_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> ending_{false};  // this object's own stop, for the thread's reads
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the lock: the pieces made and not yet taken, their bytes, the start of the next one
    // to take; the piece being hashed (its start, how far, its checksum so far) and whether the
    // sender took it as it stood (the thread starts afresh there); whether the thread has ended
    // (a stop, the file's end, a read that failed).
    std::deque<Piece> made_;
    std::int64_t madeBytes_ = 0, taken_ = 0, start_ = 0, hashed_ = 0;
    std::string sofar_;
    bool restart_ = false, over_ = false;
    std::thread thread_;
};

}  // namespace sdk
