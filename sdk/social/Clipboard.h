#pragma once
#include <string>

namespace sdk {

// The system clipboard through SDL while a window is up; without one (headless runs) the text
// is kept for this process, so that a paste within it still finds what was copied.
class Clipboard {
public:
    static void setText(const std::string& text);
    static std::string text();
};

}  // namespace sdk
