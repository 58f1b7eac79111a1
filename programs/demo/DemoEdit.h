#pragma once
#include <functional>
#include <memory>
#include <string>

class HXEVideoEditorViewController;

namespace demo {

// The demo's editing step, headless: in the open editor, play and pause, trim both ends and
// scrub, a voice commentary in landscape, then a face commentary in portrait (it takes the
// voice's place), then OK; screenshots along the way.
class DemoEdit {
public:
    using RunScript = std::function<bool(const std::string&)>;
    // False, with the reason, at the first step that did not happen.
    static bool walk(HXEVideoEditorViewController& editor, const RunScript& run, std::string* why);
    // The editor shown in some visible window, or none.
    static std::shared_ptr<HXEVideoEditorViewController> shownEditor();
};

}  // namespace demo
