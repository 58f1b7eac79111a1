#pragma once
#include <string>

namespace fnd {

// A new file under a name nobody else holds, beside a path: "<path><suffix>XXXXXX" made with
// mkostemp (O_EXCL: never an existing name, never through a planted link), then given `mode`.
// What writes a file in a folder others may share writes it here first and renames it over
// its path when complete.
class UniqueFile {
public:
    // The open descriptor, its name in *name; -1 with the reason on failure.
    static int createBeside(const std::string& path, const std::string& suffix, std::string* name,
                            std::string* error = nullptr, unsigned mode = 0644);
};

}  // namespace fnd
