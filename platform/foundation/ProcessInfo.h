#pragma once

namespace fnd {

// Facts about the running process.
class ProcessInfo {
public:
    // The CPUs this process may run on (its affinity mask, as taskset or a container's cpuset
    // leaves it), at least 1: the count to size thread pools by. The machine's count of cores
    // overstates it whenever the process is pinned.
    static int activeProcessorCount();
};

}  // namespace fnd
