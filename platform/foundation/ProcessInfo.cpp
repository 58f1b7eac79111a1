#include "platform/foundation/ProcessInfo.h"

#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fnd {

int ProcessInfo::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // More CPUs than a cpu_set_t holds: the mask does not fit, and the machine's count serves.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string ProcessInfo::programName() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec || self.filename().empty() ? std::string("game") : self.filename().string();
}

}  // namespace fnd
