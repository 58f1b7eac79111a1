/*
 * Puts one run's outcome into a single printable line: a clause picked by the editor's code, then
 * further clauses where their text is not empty or the run was headless.
 */
#include "programs/demo/DemoSummary.h"

#include <cstdio>

namespace demo {


std::string DemoSummary::line() const {
    char buf[256];
    if (result == 0 && trimmed)
        std::snprintf(buf, sizeof buf, "result 0 (OK), %s trim %.2f s to %.2f s of %.2f s", saved ? "stored" : "unsaved",
                      trimStart, trimEnd, duration);
    else if (result == 0)
        std::snprintf(buf, sizeof buf, "result 0 (OK), the whole clip kept");
    else if (result == 1)
        std::snprintf(buf, sizeof buf, "result 1 (back), nothing stored");
    else
        std::snprintf(buf, sizeof buf, "no result: the editor did not finish, nothing stored");
    std::string out = std::string("hovrex-demo: ") + buf;
    if (result == 0 && !commentary.empty()) out += ", with a " + commentary + " commentary";
    // Names and paths are appended to the string rather than printed into buf, so its 256 bytes do
    // not limit them.
    if (result == 0 && !edited.empty()) {
        std::snprintf(buf, sizeof buf, " (%.2f s)", editedDuration);
        out += "; edited clip " + edited + buf;
    }
    // Not tied to result: a clip recorded from the game is told even after a back.
    if (!recorded.empty()) {
        std::snprintf(buf, sizeof buf, " (%.2f s)", recordedSeconds);
        out += "; recorded " + recorded + buf;
    }
    if (headless) out += ", " + std::to_string(screenshots) + " screenshots in " + outputDir;
    return out;
}

}  // namespace demo
