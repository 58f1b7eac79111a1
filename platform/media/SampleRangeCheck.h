#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace av {

// Where every sample of an MPEG-4 / QuickTime file lies, checked against the file's size: the
// chunk offsets (stco, co64) with the chunk map (stsc) and the sample sizes (stsz, stz2) of each
// track, and each fragment run (trun) from its fragment header's base (tfhd, trex defaults). A
// truncated file still opens in FFmpeg, as a clip whose frames after the cut fail one by one
// wherever they are read; this finds the cut at open. Reads the tables through a small buffer
// and keeps no per-sample state, so its cost is linear in the tables' size. SampleTableCheck
// finds the boxes and hands them here.
class SampleRangeCheck {
public:
    // A box's contents: from just after its header to its end.
    struct Span {
        std::uint64_t begin = 0, end = 0;
        bool present() const { return end > begin; }
    };
    // One track's boxes; `handler` is its hdlr type ("vide", "soun", ...).
    struct Track {
        int number = 0;  // 1-based, in file order
        std::string handler;
        Span stsc, stco, co64, stsz, stz2;
    };

    SampleRangeCheck(int fd, std::uint64_t fileSize) : fd_(fd), size_(fileSize) {}

    // False, with the reason in error(), when a sample of the track ends past the file's end.
    // An incomplete table is left to FFmpeg.
    bool checkTrack(const Track& track);
    // A trex box of mvex: the default sample size of its track's fragments.
    void addTrackDefaults(Span trex);
    // Each moof starts a new chain of implicit data offsets.
    void beginFragment(std::uint64_t moofStart);
    // One traf of the current moof, its tfhd and its truns in order.
    bool checkTrackFragment(Span tfhd, const std::vector<Span>& truns);

    const std::string& error() const { return error_; }

private:
    bool refuse(const std::string& owner, const char* noun, std::uint64_t bad, std::uint64_t total,
                std::uint64_t reach);

    int fd_;
    std::uint64_t size_;
    std::map<std::uint32_t, std::uint32_t> defaultSizes_;  // trex: track ID to sample size
    std::uint64_t moofStart_ = 0, implicitOffset_ = 0;
    std::string error_;
};

}  // namespace av
