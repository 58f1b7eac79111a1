/*
 * Works out where samples end and refuses a file when they run past its size. For a plain track,
 * chunk offsets, chunk map and sample sizes are read in step, each through its own Cursor; for a
 * fragment, the runs are followed one after another. Tally collects the offenders and refuse words
 * the message. A table that stops early is no failure in itself: what was read before the stop is
 * still judged. Fragments depend on call order, because track defaults and the start of the moof
 * must be recorded before the track fragments that use them.
 */
#include "platform/media/SampleRangeCheck.h"

#include <algorithm>
#include <limits>

#include <unistd.h>

namespace av {

namespace {

// Marks a position that overflowed. It compares beyond any smaller file size, and refuse prints it
// as 2^64.
constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

// Reads big-endian numbers from one box's contents through a 16 KB buffer; false past its end
// or on a read error.
class Cursor {
public:
    // The span's end must not lie before its beginning, since the distance is unsigned. An absent
    // box has both at 0, so its first read fails without touching the file.
    Cursor(int fd, SampleRangeCheck::Span span) : fd_(fd), pos_(span.begin), end_(span.end) {}

    bool skip(std::uint64_t n) {
        const std::uint64_t buffered = std::uint64_t(have_ - at_);
        if (n <= buffered) {
            at_ += std::size_t(n);
            return true;
        }
        // pos_ already stands after the buffered bytes, so only the remainder moves it. Nothing is
        // read for the skipped part.
        n -= buffered;
        at_ = have_ = 0;
        if (n > end_ - pos_) return false;
        pos_ += n;
        return true;
    }
    bool u8(std::uint8_t& v) {
        if (at_ == have_ && !fill()) return false;
        v = buf_[at_++];
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint64_t w = 0;
        if (!number(4, w)) return false;
        v = std::uint32_t(w);
        return true;
    }
    bool u64(std::uint64_t& v) { return number(8, v); }

private:
    // Going byte by byte lets a number straddle two buffer fills. Bytes 00 00 01 02 give 258.
    bool number(int bytes, std::uint64_t& v) {
        v = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t b = 0;
            if (!u8(b)) return false;
            v = v << 8 | b;
        }
        return true;
    }
    bool fill() {
        const std::uint64_t want = std::min<std::uint64_t>(sizeof buf_, end_ - pos_);
        if (want == 0) return false;
        // pread leaves the descriptor's own position alone, so several cursors can share one
        // descriptor. A short read is fine: pos_ moves by what arrived and the next fill goes on
        // from there.
        const ssize_t got = ::pread(fd_, buf_, std::size_t(want), static_cast<off_t>(pos_));
        if (got <= 0) return false;
        pos_ += std::uint64_t(got);
        at_ = 0;
        have_ = std::size_t(got);
        return true;
    }

    int fd_;
    std::uint64_t pos_, end_;  // the next byte to buffer, and the box's end
    unsigned char buf_[16384];  // three live at once, on the stack of whichever thread opens
    std::size_t at_ = 0, have_ = 0;
};

// The sizes of a track's samples in order: one constant, or a table of 32, 16, 8 or 4 bits each.
class SampleSizes {
public:
    // Both box kinds open with version and flags, one word and the count. In stsz the word is the
    // size shared by all samples, or 0 when a table follows; in stz2 it holds the field width.
    // stsz wins when both are there.
    SampleSizes(int fd, const SampleRangeCheck::Track& t)
        : cursor_(fd, t.stsz.present() ? t.stsz : t.stz2) {
        std::uint32_t word = 0;
        if (!cursor_.skip(4) || !cursor_.u32(word) || !cursor_.u32(count_)) {
            ok_ = false;
            return;
        }
        if (t.stsz.present()) {
            constant_ = word;
            bits_ = 32;
        } else {
            bits_ = int(word & 0xFF);  // three reserved bytes, then the field size
            ok_ = bits_ == 4 || bits_ == 8 || bits_ == 16 || bits_ == 32;
        }
    }
    bool ok() const { return ok_; }
    std::uint32_t count() const { return count_; }
    std::uint32_t constant() const { return constant_; }
    // The count is not checked here, so the caller must stop after count() samples. A constant
    // size reads nothing and never fails.
    bool next(std::uint64_t& size) {
        if (constant_) {
            size = constant_;
            return true;
        }
        std::uint32_t v = 0;
        std::uint8_t b = 0;
        switch (bits_) {
            case 32: if (!cursor_.u32(v)) return false; break;
            case 16: if (!cursor_.u8(b)) return false; v = b; if (!cursor_.u8(b)) return false; v = v << 8 | b; break;
            case 8: if (!cursor_.u8(b)) return false; v = b; break;
            default:  // two 4-bit sizes a byte, the high one first
                // half_ is -1 when no low half is waiting. The byte 0x5A gives 5 on this call and
                // 10 on the next.
                if (half_ < 0) {
                    if (!cursor_.u8(b)) return false;
                    half_ = b & 0x0F;
                    v = b >> 4;
                } else {
                    v = std::uint32_t(half_);
                    half_ = -1;
                }
        }
        size = v;
        return true;
    }

private:
    Cursor cursor_;
    std::uint32_t count_ = 0, constant_ = 0;
    int bits_ = 32, half_ = -1;
    bool ok_ = true;
};

// How many samples end past the file's end, and the furthest byte they reach.
struct Tally {
    std::uint64_t bad = 0, reach = 0;
    // For a group, `end` is where its last sample ends and `samples` counts just those that do not
    // fit.
    void add(std::uint64_t end, std::uint64_t fileSize, std::uint64_t samples = 1) {
        if (end <= fileSize || samples == 0) return;
        bad += samples;
        reach = std::max(reach, end);
    }
};

// start + n, saturating: an offset near 2^64 is past any file anyway.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > kNoEnd - a ? kNoEnd : a + b; }

// A zero factor gives 0 and also keeps the division from running on zero.
std::uint64_t times(std::uint64_t a, std::uint64_t b) { return a && b > kNoEnd / a ? kNoEnd : a * b; }

std::string trackName(const SampleRangeCheck::Track& t) {
    if (t.handler == "vide") return "the video track's";
    if (t.handler == "soun") return "the sound track's";
    return "track " + std::to_string(t.number) + "'s";
}

}  // namespace

// Returns false so that a caller can return its result directly. The text starts like "truncated
// or damaged: 3 of the video track's 120 samples lie past the end".
bool SampleRangeCheck::refuse(const std::string& owner, const char* noun, std::uint64_t bad,
                              std::uint64_t total, std::uint64_t reach) {
    error_ = "truncated or damaged: " + std::to_string(bad) + " of " + owner + " " + std::to_string(total) + " " +
             noun + " lie past the end of the file (they reach byte " +
             (reach == kNoEnd ? std::string("2^64") : std::to_string(reach)) + "; the file has " +
             std::to_string(size_) + " bytes)";
    return false;
}

bool SampleRangeCheck::checkTrack(const Track& t) {
    const bool wide = !t.stco.present() && t.co64.present();
    // Without a chunk map, chunk offsets and sizes together, no sample can be placed, so the track
    // passes.
    if (!t.stsc.present() || !(t.stco.present() || wide) || !(t.stsz.present() || t.stz2.present())) return true;
    SampleSizes sizes(fd_, t);
    Cursor offsets(fd_, wide ? t.co64 : t.stco), map(fd_, t.stsc);
    std::uint32_t chunks = 0, runs = 0;
    if (!sizes.ok() || !offsets.skip(4) || !offsets.u32(chunks) || !map.skip(4) || !map.u32(runs) || runs == 0)
        return true;
    // The chunk map: from chunk `first` on, `perChunk` samples each, until the next entry's first.
    std::uint32_t first = 0, perChunk = 0, unused = 0, nextFirst = 0;
    if (!map.u32(first) || !map.u32(perChunk) || !map.u32(unused)) return true;
    std::uint32_t runsLeft = runs - 1;
    // Reads just the first field of the next entry; its other two stay unread until the walk
    // reaches that chunk. The largest 32-bit value means no further entry, so the current one
    // holds for the remaining chunks.
    auto readNext = [&] {
        if (runsLeft == 0 || !map.u32(nextFirst)) {
            nextFirst = std::numeric_limits<std::uint32_t>::max();
            return;
        }
        --runsLeft;
    };
    readNext();
    std::uint64_t left = sizes.count();
    Tally tally;
    // Chunks count from 1, as the map does. Entries (first 1, 3 samples) and (first 3, 2 samples)
    // over four chunks give 3, 3, 2 and 2. The counter is 64-bit so that it can pass the largest
    // 32-bit chunk count and end the loop.
    for (std::uint64_t chunk = 1; chunk <= chunks && left > 0; ++chunk) {
        std::uint64_t offset = 0;
        std::uint32_t narrow = 0;
        if (wide ? !offsets.u64(offset) : !offsets.u32(narrow)) break;
        if (!wide) offset = narrow;
        // Loops because several entries may start at or before this chunk; the last of them wins.
        while (chunk >= nextFirst && nextFirst != std::numeric_limits<std::uint32_t>::max()) {
            if (!map.u32(perChunk) || !map.u32(unused)) {
                nextFirst = std::numeric_limits<std::uint32_t>::max();
                break;
            }
            readNext();
        }
        // The size table's count has the last word: a final chunk takes only the samples still
        // left.
        const std::uint64_t n = std::min<std::uint64_t>(perChunk, left);
        left -= n;
        if (sizes.constant()) {
            // Laid end to end: the ones that fit, then the ones that do not.
            const std::uint64_t c = sizes.constant();
            // With a 1000-byte file, offset 900, c = 30 and n = 5, three samples fit, the last
            // ends at 1050 and two are bad. Testing the offset first keeps the unsigned
            // subtraction from wrapping.
            const std::uint64_t fit = offset > size_ ? 0 : std::min(n, (size_ - offset) / c);
            tally.add(plus(offset, times(n, c)), size_, n - fit);
            continue;
        }
        std::uint64_t at = offset;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t s = 0;
            if (!sizes.next(s)) return tally.bad ? refuse(trackName(t), "samples", tally.bad, sizes.count(), tally.reach) : true;
            const std::uint64_t end = plus(at, s);
            // An empty sample needs no bytes, so it cannot be cut off wherever it stands.
            if (s > 0) tally.add(end, size_);
            at = end;
        }
    }
    return tally.bad ? refuse(trackName(t), "samples", tally.bad, sizes.count(), tally.reach) : true;
}

void SampleRangeCheck::addTrackDefaults(Span trex) {
    // version and flags, track ID, description index, duration, size, flags
    Cursor c(fd_, trex);
    std::uint32_t id = 0, unused = 0, size = 0;
    if (c.skip(4) && c.u32(id) && c.u32(unused) && c.u32(unused) && c.u32(size)) defaultSizes_[id] = size;
}

// moofStart_ stays put for the whole moof, while implicitOffset_ moves on after each track
// fragment.
void SampleRangeCheck::beginFragment(std::uint64_t moofStart) { moofStart_ = implicitOffset_ = moofStart; }

bool SampleRangeCheck::checkTrackFragment(Span tfhd, const std::vector<Span>& truns) {
    Cursor head(fd_, tfhd);
    std::uint32_t flags = 0, id = 0, word = 0;
    if (!head.u32(flags) || !head.u32(id)) return true;
    // Flag 0x020000 counts from the moof's start; without it the data follows the previous track
    // fragment's. An explicit base, read next, overrides both.
    std::uint64_t base = (flags & 0x020000) ? moofStart_ : implicitOffset_;
    if (flags & 0x01 && !head.u64(base)) return true;
    // The optional fields come in a fixed order, so the unneeded ones must still be read to reach
    // the default size, which replaces the trex value.
    if (flags & 0x02 && !head.u32(word)) return true;
    if (flags & 0x08 && !head.u32(word)) return true;
    auto known = defaultSizes_.find(id);
    std::uint32_t defaultSize = known == defaultSizes_.end() ? 0 : known->second;
    if (flags & 0x10 && !head.u32(defaultSize)) return true;

    Tally tally;
    std::uint64_t total = 0, at = base;
    for (const Span& span : truns) {
        Cursor run(fd_, span);
        std::uint32_t runFlags = 0, count = 0;
        if (!run.u32(runFlags) || !run.u32(count)) continue;
        runFlags &= 0xFFFFFF;
        if (runFlags & 0x01) {
            std::uint32_t offset = 0;
            if (!run.u32(offset)) continue;
            // A signed offset from the base; before the file's start is past any sense.
            const std::int64_t signedOffset = std::int32_t(offset);
            // The stored value 0xFFFFFFF0 means -16: from base 100 it gives 84, from base 8 it
            // would fall before the file and becomes kNoEnd.
            at = signedOffset < 0 && std::uint64_t(-signedOffset) > base ? kNoEnd : base + std::uint64_t(signedOffset);
        }
        if (runFlags & 0x04 && !run.u32(word)) continue;
        total += count;
        if (!(runFlags & 0x200)) {
            // Runs without sizes of their own are settled in one step. A default size of 0 must
            // not reach the division.
            const std::uint64_t fit = at > size_ ? 0 : defaultSize ? std::min<std::uint64_t>(count, (size_ - at) / defaultSize) : count;
            tally.add(plus(at, times(count, defaultSize)), size_, count - fit);
            at = plus(at, times(count, defaultSize));
            continue;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t s = 0;
            // Each sample may carry duration, size, flags and a time offset, in that order; the
            // others are read only to get past them. A short table ends this run, and the next
            // goes on from the last known end.
            if ((runFlags & 0x100 && !run.u32(word)) || !run.u32(s) || (runFlags & 0x400 && !run.u32(word)) ||
                (runFlags & 0x800 && !run.u32(word)))
                break;
            const std::uint64_t end = plus(at, s);
            if (s > 0) tally.add(end, size_);
            at = end;
        }
    }
    implicitOffset_ = at;
    if (!tally.bad) return true;
    return refuse("track ID " + std::to_string(id) + "'s", "fragment samples", tally.bad, total, tally.reach);
}

}  // namespace av
