#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// What the client reads from a tus server's answer. Header lines are taken one at a time as
// libcurl hands them over, as a pure function over bytes so that a fuzzer can drive it.
struct TusResponse {
    long status = 0;              // 0: no answer (see error)
    std::string error;            // the transport's reason when there was no answer
    bool timedOut = false;
    std::optional<std::string> location, pageURL;
    std::optional<std::int64_t> offset, length;
    bool badHeader = false;       // an Upload-Offset or Upload-Length that is no byte count

    // One raw header line ("Name: value\r\n" or a status line). A status line starts a new
    // answer (after a 100 Continue, say), forgetting the headers of the one before.
    void readHeaderLine(std::string_view line);

    // "/files/x" (or "x") against "http://host:1/files/" gives "http://host:1/files/x"; an
    // absolute http(s) URL stands; anything else (other schemes, odd bytes) gives none.
    static std::optional<std::string> resolve(const std::string& base, const std::string& location);
    // Same scheme, host and port (a default port counts as written).
    static bool sameOrigin(const std::string& a, const std::string& b);
};

}  // namespace sdk
