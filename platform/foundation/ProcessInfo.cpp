/*
 * Answers questions about the running process from the kernel and the environment. Nothing is
 * cached, so each call sees the current state, and each has a fallback instead of reporting an
 * error.
 */
#include "platform/foundation/ProcessInfo.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

std::string ProcessInfo::executableOnPath(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (const char* name : names)
        for (std::size_t at = 0; at <= dirs.size();) {
            // find() gives npos, the largest value, when no colon is left, so min() makes the last
            // folder end at the end of the string.
            const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
            const std::string candidate = dirs.substr(at, colon - at) + "/" + name;
            // An empty PATH entry, which a shell reads as the current directory, is skipped here.
            if (colon > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            at = colon + 1;
        }
    return "";
}

}  // namespace fnd
