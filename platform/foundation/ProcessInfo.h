#pragma once
#include <initializer_list>
#include <string>

namespace fnd {

// Facts about the running process.
class ProcessInfo {
public:
    // The CPUs this process may run on (its affinity mask, as taskset or a container's cpuset
    // leaves it), at least 1: the count to size thread pools by. The machine's count of cores
    // overstates it whenever the process is pinned.
    static int activeProcessorCount();
    // The running program's file name ("my-game" for /opt/my-game/bin/my-game); "game" when it
    // cannot be read.
    static std::string programName();
    // The first of `names` found as an executable in a PATH folder, in the shell's order (each
    // name through the whole PATH before the next); empty when none is.
    static std::string executableOnPath(std::initializer_list<const char*> names);
};

}  // namespace fnd
