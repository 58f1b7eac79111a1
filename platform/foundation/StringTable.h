#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// A parsed "KEY" = "VALUE"; table (comments, escapes \" \\ \n \t \r \Uxxxx, UTF-8 or UTF-16 with
// a byte-order mark). A malformed entry is skipped and reported; the good ones load.
struct StringTable {
    std::map<std::string, std::string> entries;
    std::vector<std::string> errors;  // one line per skipped entry

    static StringTable parse(std::string_view bytes);
    static StringTable load(const std::string& path);  // a missing file gives an empty table
};

}  // namespace fnd
