#pragma once
#include "sdk/media/AvPointers.h"

#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace sdk {

// How the SDK asks libx264 for H.264: the recorders, the export and the cut's re-encoded edges
// all open their encoder here, from one of the named set-ups below, so a change of preset, rate
// control or threads is made once and read in one place.
class X264Setup {
public:
    std::string preset = "veryfast";
    std::string tune;         // "zerolatency" for live pictures; empty: none
    int crf = 23;             // constant rate factor: the quality asked for
    int gopSize = 0;          // 0: the encoder's own
    int threads = 0;          // 0: x264's own count for the cores this process may use
    std::string profile;      // empty: the encoder's choice
    std::string params;       // further x264 options, "key=value:key=value"

    // Live pictures of a recorder: no look-ahead, so the encoder keeps pace frame by frame.
    static X264Setup live(int gopSize, int threads);
    // The edited clip's pictures, and the cut's edges that join the clip's own.
    static X264Setup exported();
    // A face commentary's export, where every picture is encoded again: chosen for the time to a
    // shared page (export plus upload on a phone's uplink) at no lower quality than exported().
    static X264Setup exportedWithFace();

    // The picture an encoder is opened for.
    struct Picture {
        int width = 0, height = 0;
        AVRational timeBase{1, 30}, frameRate{0, 1};
        AVRational aspect{1, 1};
        int colorRange = 0;        // AVColorRange
        bool globalHeader = true;  // parameter sets in extradata, as MP4 keeps them
    };
    // An open encoder for yuv420p pictures; null, with the reason, when it cannot be opened.
    CodecContextPtr open(const Picture& picture, std::string* error) const;
    // The settings as text, for keys that tell whether an export is still current.
    std::string describe() const;
};

}  // namespace sdk
