/*
 * Turns a Range header into first and last byte positions, both inclusive and cut to the file's
 * end. Syntax is judged before the length is compared, so a malformed value falls back to the
 * whole file instead of becoming unsatisfiable.
 */
#include "programs/server/ByteRange.h"

#include "sdk/upload/TusWire.h"

namespace server {

using namespace sdk;

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

ByteRange ByteRange::parse(std::string_view header, std::int64_t length) {
    ByteRange whole;
    header = trim(header);
    if (!header.starts_with("bytes=")) return whole;
    const std::string_view spec = trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
    ByteRange r;
    r.kind = Kind::Part;
    if (a.empty()) {
        // The last n bytes.
        const auto n = TusWire::parseCount(b);
        if (!n) return whole;
        if (*n == 0 || length == 0) return {Kind::Unsatisfiable, 0, 0};
        // For a length of 1000, "-200" gives 800 to 999, and "-5000" gives the whole file as a
        // part, 0 to 999.
        r.first = length - std::min(*n, length);
        r.last = length - 1;
        return r;
    }
    const auto first = TusWire::parseCount(a);
    if (!first) return whole;
    std::int64_t last = length - 1;
    if (!b.empty()) {
        const auto l = TusWire::parseCount(b);
        if (!l || *l < *first) return whole;
        // "900-2000" of 1000 bytes ends at 999.
        last = std::min(*l, length - 1);
    }
    // An empty file ends up here even for "0-", since 0 >= 0.
    if (*first >= length) return {Kind::Unsatisfiable, 0, 0};
    r.first = *first;
    r.last = last;
    return r;
}

}  // namespace server
