/*
 * Walks the box tree of an MPEG-4 / QuickTime file through positioned reads and refuses sample
 * counts the file is too small to hold. walk() steps over sibling boxes and hands each to visit(),
 * which descends into containers by calling walk() again or notes where a table lies. Once a track
 * or track fragment has been walked, its noted spans go to SampleRangeCheck. The first refusal
 * stores its reason and unwinds the recursion with false; a damaged or cut-short box merely ends
 * its level with true, leaving the verdict to FFmpeg.
 */
#include "platform/media/SampleTableCheck.h"

#include "platform/media/SampleRangeCheck.h"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

namespace av {

namespace {

// Packs a four-letter type as be32 reads it, so "moov" becomes 0x6D6F6F76. Being constexpr, it can
// serve as a case label.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool isContainer(std::uint32_t type) {
    switch (type) {
        case fourcc("moov"): case fourcc("trak"): case fourcc("mdia"): case fourcc("minf"):
        case fourcc("stbl"): case fourcc("moof"): case fourcc("traf"): case fourcc("edts"):
        case fourcc("mvex"):
            return true;
        default:
            return false;
    }
}

class Walker {
public:
    Walker(int fd, std::uint64_t size, bool ranges) : fd_(fd), size_(size), ranges_(ranges), range_(fd, size) {}

    bool walk(std::uint64_t begin, std::uint64_t end, int depth) {
        // Bounds the recursion, and so the stack, whatever nesting the file declares.
        if (depth > 16) return refuse("boxes nested too deeply");
        std::uint64_t pos = begin;
        while (pos + 8 <= end) {
            // The count runs over the whole file, not per level, so it bounds the total work.
            if (++boxes_ > SampleTableCheck::kMaxBoxes) return refuse("too many boxes");
            unsigned char head[16];
            if (!readAt(pos, head, 8)) return true;  // FFmpeg reports what is cut short
            std::uint64_t boxSize = be32(head);
            const std::uint32_t type = be32(head + 4);
            std::uint64_t header = 8;
            if (boxSize == 1) {
                // A size field of 1 means the real size follows the type as 64 bits, making the
                // header 16 bytes.
                if (pos + 16 > end || !readAt(pos + 8, head + 8, 8)) return true;
                boxSize = std::uint64_t(be32(head + 8)) << 32 | be32(head + 12);
                header = 16;
            } else if (boxSize == 0) {
                boxSize = end - pos;  // runs to the end of its parent
            }
            // Also guarantees progress: past this point pos grows by at least 8 each round.
            if (boxSize < header) return true;  // damaged: FFmpeg stops here too
            // A box may claim more than its parent holds. Cutting it to the parent's end keeps
            // child spans inside and pos + boxSize from overflowing.
            if (boxSize > end - pos) boxSize = end - pos;
            const std::uint64_t body = pos + header, bodyEnd = pos + boxSize;
            if (!visit(type, pos, {body, bodyEnd}, depth)) return false;
            pos += boxSize;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // One box: containers are walked, and the boxes that place samples are noted for the range
    // check, which runs as each track or track fragment ends.
    bool visit(std::uint32_t type, std::uint64_t start, SampleRangeCheck::Span box, int depth) {
        switch (type) {
            case fourcc("trak"): {
                // Sets the enclosing state aside, so a trak nested in another cannot mix its
                // tables with the outer one's.
                SampleRangeCheck::Track outer = std::exchange(track_, SampleRangeCheck::Track{});
                track_.number = ++tracks_;
                // The walk must come first, since it fills track_ with the spans that checkTrack
                // reads.
                const bool sane = walk(box.begin, box.end, depth + 1) && (!ranges_ || range_.checkTrack(track_) || refuse(range_.error()));
                track_ = std::move(outer);
                return sane;
            }
            case fourcc("moof"):
                range_.beginFragment(start);
                return walk(box.begin, box.end, depth + 1);
            case fourcc("traf"):
                // Spans of the previous traf must not leak into this one, which may lack a tfhd of
                // its own.
                tfhd_ = {};
                truns_.clear();
                return walk(box.begin, box.end, depth + 1) &&
                       (!ranges_ || range_.checkTrackFragment(tfhd_, truns_) || refuse(range_.error()));
            case fourcc("stsz"): track_.stsz = box; return sampleSizes(box.begin, box.end);
            case fourcc("trun"): truns_.push_back(box); return trackRun(box.begin, box.end);
            case fourcc("stz2"): track_.stz2 = box; return true;
            case fourcc("stsc"): track_.stsc = box; return true;
            case fourcc("stco"): track_.stco = box; return true;
            case fourcc("co64"): track_.co64 = box; return true;
            case fourcc("tfhd"): tfhd_ = box; return true;
            case fourcc("trex"): range_.addTrackDefaults(box); return true;
            case fourcc("hdlr"): {
                // The first one of a track is its media's: version and flags, pre-defined, type.
                unsigned char h[12];
                // A number of 0 means no trak is open, so an hdlr elsewhere is ignored.
                if (track_.number && track_.handler.empty() && box.end - box.begin >= 12 && readAt(box.begin, h, 12))
                    track_.handler.assign(reinterpret_cast<const char*>(h + 8), 4);
                return true;
            }
            default:
                // Other boxes, such as mdat, are passed over without reading their contents.
                return !isContainer(type) || walk(box.begin, box.end, depth + 1);
        }
    }

    // version+flags, constant sample size, sample count. With a size of zero the box holds one
    // size per sample and FFmpeg refuses a short table itself.
    bool sampleSizes(std::uint64_t body, std::uint64_t end) {
        unsigned char b[12];
        if (end - body < 12 || !readAt(body, b, 12)) return true;
        const std::uint64_t constant = be32(b + 4), count = be32(b + 8);
        // With 1000 bytes and a constant size of 4, up to 250 samples pass and 251 are refused.
        if (constant != 0 && count > size_ / constant)
            return refuse(std::to_string(count) + " samples of " + std::to_string(constant) +
                          " bytes declared in a file of " + std::to_string(size_) + " bytes");
        return true;
    }

    // A fragment's run: each sample's optional fields take 4 bytes apiece; with none, the count
    // is free, so it must fit the file at a byte a sample at least.
    bool trackRun(std::uint64_t body, std::uint64_t end) {
        unsigned char b[8];
        if (end - body < 8 || !readAt(body, b, 8)) return true;
        const std::uint32_t flags = be32(b) & 0xFFFFFF;
        const std::uint64_t count = be32(b + 4);
        // Four flag bits, 0x100 to 0x800, each announce one per-sample field. Flags 0x301 have two
        // of them set, so a sample takes 8 bytes and an 80-byte body caps the count at 10.
        const std::uint64_t perSample = 4u * std::uint64_t(std::popcount(flags & 0xF00u));
        const std::uint64_t limit = perSample ? (end - body) / perSample : size_;
        if (count > limit)
            return refuse(std::to_string(count) + " fragment samples declared in a file of " +
                          std::to_string(size_) + " bytes");
        return true;
    }

    bool readAt(std::uint64_t at, unsigned char* out, std::size_t n) {
        // The first test keeps size_ - at from wrapping below zero in the second.
        if (at > size_ || n > size_ - at) return false;
        std::size_t done = 0;
        while (done < n) {
            // pread may return fewer bytes than asked, hence the loop; it leaves the descriptor's
            // own offset alone.
            const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // Returns false so that callers can refuse within a return statement or at the end of an ||
    // chain.
    bool refuse(std::string why) {
        error_ = std::move(why);
        return false;
    }

    int fd_;
    std::uint64_t size_;
    bool ranges_;
    int boxes_ = 0;
    std::string error_;
    // Lives as long as the walk, because trex defaults gathered in one box serve fragments met
    // later.
    SampleRangeCheck range_;
    SampleRangeCheck::Track track_;
    int tracks_ = 0;
    SampleRangeCheck::Span tfhd_;
    std::vector<SampleRangeCheck::Span> truns_;
};

}  // namespace

// Without `ranges` the declared counts are still checked, but not where the samples lie. The
// descriptor stays open for the caller, and *error is written only on refusal.
bool SampleTableCheck::check(int fd, std::uint64_t fileSize, std::string* error, bool ranges) {
    Walker walker(fd, fileSize, ranges);
    if (walker.walk(0, fileSize, 0)) return true;
    if (error) *error = walker.error();
    return false;
}

}  // namespace av
