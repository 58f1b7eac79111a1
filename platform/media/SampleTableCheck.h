#pragma once
#include <cstdint>
#include <string>

namespace av {

// A look at an MPEG-4 / QuickTime file's boxes before FFmpeg reads it. FFmpeg builds an index
// entry per declared sample while opening, with no deadline it can check: a few kilobytes that
// declare one constant sample size for 60 million samples cost gigabytes and seconds. Samples
// are stored in the file itself (external data references are never followed), so an honest
// file cannot declare more sample bytes than it has; this refuses the ones that do. Reads
// only box headers and the few numbers it checks, and hands each track's sample table and each
// track fragment to SampleRangeCheck, which refuses a sample lying past the end of the file.
class SampleTableCheck {
public:
    // Most boxes walked; a real clip has a few hundred (a fragmented one some thousands).
    static constexpr int kMaxBoxes = 200000;

    // True when the declared sample counts fit the file's size; false with the reason. Without
    // `ranges`, samples placed past the end are let through (a recording cut off mid-fragment,
    // whose whole part is still to be kept); the counts are checked all the same.
    static bool check(int fd, std::uint64_t fileSize, std::string* error = nullptr, bool ranges = true);
};

}  // namespace av
