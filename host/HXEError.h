#pragma once
#include <string>

// A failure reported by the host or the utility library: where it came from, a code and a
// sentence for the log. Failures travel as values; nothing is thrown.
struct HXEError {
    std::string domain;
    int code = 0;
    std::string message;

    bool operator==(const HXEError&) const = default;
};
