#pragma once
// The reference host's readers and writers answer false with a reason in an optional text.
#include <string>
#include <utility>

namespace sdk {

// Sets `*error` (when asked for) to `why` and answers false, so a failing step is one line.
inline bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace sdk
