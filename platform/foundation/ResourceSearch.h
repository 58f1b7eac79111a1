#pragma once
#include <string>
#include <vector>

namespace fnd {

// Where the application's resource folder (the main bundle) is looked for. A game ships its
// resources with its executable, so the places beside the executable come before any folder
// fixed at build time: a prefix moved as a whole, or copied next to the program, keeps working.
// The libraries are static archives, so "beside the library" is beside the executable.
class ResourceSearch {
public:
    struct Places {
        std::string environment;              // $HOVREX_RESOURCES: when set, the only place
        std::string executableFolder;         // the running program's folder
        std::vector<std::string> configured;  // folders known at build time, in order
    };
    struct Result {
        std::string folder;               // the folder chosen
        std::vector<std::string> tried;   // every folder looked at, in order, the chosen one last
    };

    // This process's places: $HOVREX_RESOURCES, the folder of /proc/self/exe, then configured
    // followed by the prefix the libraries were configured for.
    static Places ofProcess(std::vector<std::string> configured = {});

    // The first folder that exists of: the environment's; <exe>/../share/hovrex/resources (the
    // prefix moved whole); <exe>/share/hovrex/resources (the prefix's share/ copied beside the
    // program); each configured folder. Else the executable's folder, which is then tried last.
    static Result locate(const Places& places);
};

}  // namespace fnd
