#pragma once
#include <functional>
#include <string>

namespace demo {

class DemoSession;
class ScriptRunner;

// The demo's sharing step: the share screen on the edited recording (HovrexCloud), as the host
// opens it after the editor's OK. Headless, walk() shows it in both layouts, then, in landscape,
// uploads, opens the profile and the share sheet.
class DemoShare {
public:
    // Opens the share screen; session.shareClosed turns true when it closes.
    static void open(DemoSession& session);
    using RunScript = std::function<bool(const std::string&)>;
    static bool walk(DemoSession& session, ScriptRunner& runner, const RunScript& run, std::string* why);

    static constexpr const char* kTitle = "My best run";
};

}  // namespace demo
