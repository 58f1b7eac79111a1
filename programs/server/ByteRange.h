#pragma once
#include <cstdint>
#include <string_view>

namespace server {

// One `Range: bytes=...` request against a file of `length` bytes, as a static file server
// reads it: a single range (first-last, first-, -suffix) is served as 206; several ranges, other
// units or a malformed value are ignored (the whole file, 200), as the HTTP rules allow; a
// well-formed range that starts past the end is unsatisfiable (416).
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::int64_t first = 0, last = 0;  // inclusive, for Part

    static ByteRange parse(std::string_view header, std::int64_t length);
};

}  // namespace server
