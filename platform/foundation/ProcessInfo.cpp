#include "platform/foundation/ProcessInfo.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace fnd {

int ProcessInfo::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // More CPUs than a cpu_set_t holds: the mask does not fit, and the machine's count serves.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace fnd
