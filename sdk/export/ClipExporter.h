#pragma once
#include "sdk/media/X264Setup.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sdk {

// Makes the edited clip a share screen uploads: the trim of the clip (the whole clip without
// one), cut at the exact frame, with its commentary mixed in as the editor plays it: a voice
// over the game at half volume, or a face picture in the bottom-right corner with its sound
// beside the game's. H.264 + AAC in MP4, index first, picture turned upright. A trim with no
// commentary or with a voice keeps the clip's own pictures where it can (ClipCut) and encodes
// again only the rest (under a voice only the sound is mixed and encoded); a face is encoded
// again whole. The file appears at its path only when
// complete. Blocking: run it off the main thread.
class ClipExporter {
public:
    struct Request {
        std::string clip;
        bool hasTrim = false;
        double trimStart = 0, trimEnd = 0;
        std::int32_t commentType = 0;  // HXECommentType: 1 face video, 2 voice, else none
        std::string commentPath;
        std::string output;
        // False: every picture is encoded again even where the clip's own could be kept (what
        // the cut saves is measured against it).
        bool keepPictures = true;
        // The encoder of pictures encoded again; none: the SDK's own (the benchmarks that choose
        // it compare others).
        std::optional<X264Setup> pictureSetup;
        // Set: the file is written front to back, a fragment at a time, so that it can be read
        // (uploaded) while it grows, and this hears its path each time it is begun from the
        // first byte (a cut that fails is written again, encoded whole). Unset: index first.
        std::function<void(const std::string& path)> writing;
    };

    static constexpr int kAudioBitRate = 128000;
    // The game's volume under a voice commentary, as the editor plays it; the face's sound and
    // the game both play at full volume.
    static constexpr float kGameUnderVoice = 0.5f;
    // The editor's comment view: a 90 pt square 5 pt from the corner of a 320 pt high screen.
    static constexpr double kFaceSideShare = 90.0 / 320.0;
    static constexpr double kFaceMarginShare = 5.0 / 320.0;

    // A text naming the edit and the files' sizes and change times: equal texts mean an export
    // made for one is still the export for the other. Empty when the clip is missing.
    static std::string stateKey(const Request& request);
    // Whether the file at `path` is a finished export made for `key`.
    static bool isExportFor(const std::string& path, const std::string& key);

    // Writes the export at request.output; false, with the reason, when the clip or the
    // commentary cannot be read, the trim is empty, or writing fails (nothing is left behind
    // then). `stop`, when given and set, abandons the work.
    static bool run(const Request& request, std::string* error, const std::atomic<bool>* stop = nullptr);
};

}  // namespace sdk
