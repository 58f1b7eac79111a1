#pragma once
// What the side-by-side benchmarks share: where the program lives, and fresh child processes
// measured by the kernel (wall time, CPU, peak resident set of the whole process).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline std::string selfDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

struct Run {
    double seconds = 0;
    double cpu = 0;  // user + system seconds
    long peakKb = 0;
    bool ok = false;
};

// Runs argv as a fresh process (output to /dev/null unless `quiet` is false) and waits for it.
inline Run spawn(const std::vector<std::string>& argv, bool quiet = true) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
    run.peakKb = u.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The first four cores this process may use, as taskset wants them.
inline std::string pinnedCores(int* count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::string list;
    *count = 0;
    for (int c = 0; c < CPU_SETSIZE && *count < 4; ++c) {
        if (!CPU_ISSET(c, &set)) continue;
        // Appended piecewise: GCC 12 warns falsely on the one-expression form at -O3.
        if (!list.empty()) list += ',';
        list += std::to_string(c);
        ++*count;
    }
    return list;
}

inline std::vector<std::string> pinned(const std::string& cores, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"taskset", "-c", cores});
    return argv;
}

// Medians of wall and CPU time over runs, the largest peak, and whether every run succeeded.
struct Stats {
    double median = 0, cpu = 0;
    long peakKb = 0;
    bool ok = true;
};

inline Stats summarise(const std::vector<Run>& runs) {
    std::vector<double> times, cpus;
    Stats s;
    for (const auto& r : runs) {
        s.ok = s.ok && r.ok;
        s.peakKb = std::max(s.peakKb, r.peakKb);
        times.push_back(r.seconds);
        cpus.push_back(r.cpu);
    }
    if (runs.empty()) return s;
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    s.median = times[times.size() / 2];
    s.cpu = cpus[cpus.size() / 2];
    return s;
}

}  // namespace bench

namespace bench {

// Runs this program again as a fresh process with `args` and one more argument, the descriptor
// of a pipe on which the child writes one T (a plain struct). The run's kernel figures land in
// *run; false when the child failed or wrote nothing whole.
template <class T>
bool runChild(const char* argv0, std::vector<std::string> args, T* out, Run* run) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        args.push_back(std::to_string(fds[1]));
        std::vector<char*> argv{const_cast<char*>(argv0)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    const bool got = read(fds[0], out, sizeof *out) == static_cast<ssize_t>(sizeof *out);
    close(fds[0]);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run->cpu = u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
    run->peakKb = u.ru_maxrss;
    run->ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run->ok;
}

}  // namespace bench
