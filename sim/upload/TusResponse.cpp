/*
 * Gathers the fields of an HTTP response from its header lines and turns a Location into an
 * absolute URL. Lines must arrive in order, because a status line clears everything collected
 * before it. Unknown headers are ignored, while an unreadable count leaves its field empty and
 * sets badHeader.
 */
#include "sim/upload/TusResponse.h"

#include "sim/upload/TusWire.h"

#include <cctype>

namespace sim {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The back also loses CR and LF, since a raw header line still carries its line ending.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// HTTP header names do not depend on case, so "location" must match "Location".
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Refuses spaces, control characters and non-ASCII bytes, so a URL cannot carry a line break.
bool plainURLText(std::string_view s) {
    if (s.empty() || s.size() > 2048) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

void TusResponse::readHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        const std::size_t sp = line.find(' ');
        long code = 0;
        // Reads at most three digits after the first space: "HTTP/1.1 201 Created" gives 201.
        // Without digits the code stays 0.
        if (sp != std::string_view::npos)
            for (std::size_t i = sp + 1; i < line.size() && i < sp + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + (line[i] - '0');
        *this = TusResponse{};
        // Set after the reset, which would wipe it. Headers of an interim response such as 100
        // thus do not mix with those of the final one.
        status = code;
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (sameName(name, "Location")) {
        location = std::string(value);
    } else if (sameName(name, "Hovrex-Page-URL")) {
        pageURL = std::string(value);
    } else if (sameName(name, "Upload-Offset")) {
        offset = TusWire::parseCount(value);
        // Stays set until the next status line, even if a valid count follows.
        if (!offset) badHeader = true;
    } else if (sameName(name, "Upload-Length")) {
        length = TusWire::parseCount(value);
        if (!length) badHeader = true;
    }
}

std::optional<std::string> TusResponse::resolve(const std::string& base, const std::string& location) {
    if (!plainURLText(location) || !plainURLText(base)) return std::nullopt;
    if (!base.starts_with("http://") && !base.starts_with("https://")) return std::nullopt;
    if (location.starts_with("http://") || location.starts_with("https://")) return location;
    // A location starting with "//" names a host of its own, so it is refused rather than joined
    // to the base.
    if (!location.starts_with("/") || location.starts_with("//")) return std::nullopt;
    const std::size_t scheme = base.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    // The search starts behind "://" to find where the host part ends. A base on host:80 with path
    // /files/ and the location /files/ab give host:80/files/ab. Without a path, npos makes substr
    // keep the whole base.
    const std::size_t path = base.find('/', scheme + 3);
    return base.substr(0, path) + location;
}

}  // namespace sim
