#include "sdk/upload/PieceHasher.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace sdk {

PieceHasher::PieceHasher(int fd, std::int64_t from, std::int64_t end, std::int64_t maxPiece, std::int64_t aheadBytes,
                         const std::atomic<bool>& stop)
    : fd_(fd),
      end_(end),
      maxPiece_(std::max<std::int64_t>(1, maxPiece)),
      aheadBytes_(std::max(aheadBytes, maxPiece_)),
      stop_(stop),
      taken_(from),
      start_(from),
      hashed_(from) {
    thread_ = std::thread([this] { run(); });
}

PieceHasher::~PieceHasher() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::int64_t PieceHasher::at() {
    std::lock_guard lock(mutex_);
    return taken_;
}

PieceHasher::Piece PieceHasher::next() {
    std::unique_lock lock(mutex_);
    if (taken_ >= end_) return {taken_, 0, {}};
    if (made_.empty()) {
        // What the piece being hashed holds so far, without waiting for the read in hand: that
        // read is made again for the next piece.
        changed_.wait(lock, [&] { return over_ || !made_.empty() || hashed_ > start_; });
        if (made_.empty() && hashed_ > start_) {
            made_.push_back({start_, hashed_ - start_, sofar_});
            madeBytes_ += hashed_ - start_;
            start_ = hashed_;
            restart_ = true;
        }
    }
    if (made_.empty()) return {taken_, end_ - taken_, {}};  // stopped, or the file could not be read
    Piece p = std::move(made_.front());
    made_.pop_front();
    madeBytes_ -= p.size;
    taken_ = p.at + p.size;
    changed_.notify_all();
    return p;
}

void PieceHasher::run() {
    std::vector<char> buffer(kBlockBytes);
    std::unique_lock lock(mutex_);
    std::unique_ptr<TusChecksum> sum;
    while (!ending_ && !stop_ && hashed_ < end_) {
        if (madeBytes_ >= aheadBytes_) {
            changed_.wait(lock);
            continue;
        }
        if (!sum) sum = TusChecksum::make("sha1");
        const std::int64_t at = hashed_;
        const std::size_t n = static_cast<std::size_t>(std::min({kBlockBytes, end_ - at, start_ + maxPiece_ - at}));
        lock.unlock();
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, buffer.data() + got, n - got, at + static_cast<std::int64_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        if (got == n) sum->add(buffer.data(), n);
        lock.lock();
        if (restart_) {
            // The sender took the piece as it stood before this read.
            restart_ = false;
            sum.reset();
            continue;
        }
        if (got != n) break;  // the file shrank or failed: never a checksum of less
        hashed_ = at + static_cast<std::int64_t>(n);
        // A piece ends at its largest or at the file's end; else the sender may take it as it is.
        if (hashed_ - start_ == maxPiece_ || hashed_ == end_) {
            made_.push_back({start_, hashed_ - start_, sum->header()});
            madeBytes_ += hashed_ - start_;
            start_ = hashed_;
            sum.reset();
        } else {
            sofar_ = sum->header();
        }
        changed_.notify_all();
    }
    over_ = true;
    changed_.notify_all();
}

}  // namespace sdk
