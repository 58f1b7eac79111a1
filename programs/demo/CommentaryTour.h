#pragma once
#include "host/HXECommentType.h"

#include <functional>
#include <string>

class HXEVideoEditorViewController;

namespace demo {

// The headless demo's walk through one commentary in the open editor, as a user makes it: the
// tool-bar button, "record anyway" on the headset sheet and "delete" on the sheet about an
// earlier commentary when they come, the countdown, the clip playing through its trim while the
// recorder runs, and the finished commentary view. Screenshots "<name>-countdown",
// "<name>-recording" and "<name>-done". `run` executes script text.
class CommentaryTour {
public:
    using RunScript = std::function<bool(const std::string&)>;
    // False, with the reason, when a step did not happen (an alert instead of a recording, a
    // recording that never began or never ended).
    static bool walk(HXEVideoEditorViewController& editor, HXECommentType type, const std::string& name,
                     const RunScript& run, std::string* error);
};

}  // namespace demo
