#pragma once
#include <functional>
#include <string>

namespace sdk {
class Recording;
class DesktopSocial;
}  // namespace sdk

namespace demo {

// The headless demo's walk through the open landscape share screen: upload (a screenshot while
// the bar runs and one when it is done), the profile window, the share sheet, a copied link,
// and the thumbnail's player screen.
// `run` executes script text ("tap X Y", "wait S", "screenshot NAME"); false stops the walk.
class ShareTour {
public:
    using RunScript = std::function<bool(const std::string&)>;
    // False, with the reason, when a step did not happen (no screen, an upload that failed).
    static bool walk(sdk::Recording& recording, sdk::DesktopSocial& social, const RunScript& run, std::string* error);
};

}  // namespace demo
