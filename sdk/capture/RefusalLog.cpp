/*
 * Writes a refusal's line, then only counts others of its kind until a second has passed since
 * that write.
 */
#include "sdk/capture/RefusalLog.h"

#include "platform/foundation/Log.h"

namespace sdk {

void RefusalLog::refuse(const std::string& kind, const std::string& line) {
    Kind& k = kinds_[kind];
    const auto now = std::chrono::steady_clock::now();
    if (k.seen && now - k.last < std::chrono::seconds(1)) {
        // `last` stays put, so steady repeats cannot put off the next line.
        ++k.repeats;
        return;
    }
    std::string text = prefix_ + line;
    if (k.repeats > 0) text += " (" + std::to_string(k.repeats) + " more like it since the last such line)";
    fnd::Log::write(text);
    ++written_;
    k = Kind{now, 0, true};
}

}  // namespace sdk
