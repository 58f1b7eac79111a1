#pragma once
#include <string>

namespace sdk {

// Copies the streams of one MP4 into a new, ordinary MP4 with its index first, without
// re-encoding. It reads what a fragmented file holds up to its last whole fragment, so a
// recording cut off by a crash comes out as a playable clip of what was written. It trusts its
// input's sample tables: a file from outside is checked first (RecordingStore's finisher does).
class Mp4Remux {
public:
    struct Result {
        bool ok = false;
        double seconds = 0;  // the length of what was copied
        std::string error;
        // The input was read but the output could not be written (a full or read-only disk):
        // the same input may succeed later.
        bool outputFailed = false;
    };
    // Writes `to` (replacing it); on failure nothing is left there. `readFrom`, when given, is
    // read in place of `from` (an open file's /proc/self/fd path); messages still name `from`.
    static Result toFastStart(const std::string& from, const std::string& to, const std::string& readFrom = {});
};

}  // namespace sdk
