#pragma once
#include <cstdint>
#include <string>

namespace sdk {

// Whether an edited clip is sent as cut (its own pictures, copied) or encoded again, smaller,
// for the uplink it goes up. The upload sends the export as it is written, so the time to a
// shared page is about the longer of the export's time and its bytes over the uplink:
//   cut      cutBytes / uplink                      (the cut itself is far quicker)
//   encoded  max(encodeSeconds, encodedBytes / uplink)
// cutBytes is the trim's share of the clip's bytes; encodedBytes and encodeSeconds come from the
// export encoder's rates below (x264 veryfast CRF 23 on game footage). The clip is encoded again
// only when that estimate is under kMargin of the cut's, so an uplink near the break-even, or
// one not measured yet, keeps the cut: a fast uplink is never made slower by a guess.
class UplinkChoice {
public:
    // Bits an encoded picture element costs, and picture elements a core encodes a second.
    static constexpr double kBitsPerPixel = 0.055;
    static constexpr double kPixelsPerCoreSecond = 40e6;
    static constexpr double kMargin = 0.6;

    struct Estimate {
        bool encode = false;
        double cutSeconds = 0, encodedSeconds = 0;
    };
    // `uplinkBytesPerSecond` <= 0: not known; the cut is kept.
    static Estimate choose(std::int64_t clipBytes, double clipSeconds, double trimSeconds, int width, int height,
                           double framesPerSecond, double uplinkBytesPerSecond, int cores);
    // The same for the clip at `path` (its size, length and picture read from it).
    static Estimate chooseFor(const std::string& path, double trimSeconds, double uplinkBytesPerSecond);
};

}  // namespace sdk
