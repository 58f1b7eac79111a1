#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace restest {

// A string table read the strict way, for checking our own files: the first fault stops the read
// and is reported with its line, where the platform's reader would skip the entry and go on.
// Accepted: UTF-8 (optional byte-order mark), /* */ and // comments, "KEY" = "VALUE"; entries
// with the escapes \" \\ \n \t \r and \Uxxxx (a surrogate pair as two \U escapes). Refused: bad
// UTF-8, any other escape, a raw line break or control character inside quotes, an empty key, a
// key given twice.
struct StrictStrings {
    std::vector<std::pair<std::string, std::string>> entries;  // in file order
    std::string error;                                         // empty when the file is sound

    static StrictStrings parse(std::string_view text);
};

}  // namespace restest
