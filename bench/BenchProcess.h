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
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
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

// The cores this process was given (its affinity), as taskset wants them: a bench runs where
// it is put and never picks cores of its own.
inline std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

inline std::string coreList(const std::vector<int>& cores) {
    std::string list;
    for (int c : cores) {
        // Appended piecewise: GCC 12 warns falsely on the one-expression form at -O3.
        if (!list.empty()) list += ',';
        list += std::to_string(c);
    }
    return list;
}

inline std::string pinnedCores(int* count) {
    const std::vector<int> cores = allowedCores();
    *count = static_cast<int>(cores.size());
    return coreList(cores);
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

// Runs argv, its standard output read back whole; `exitStatus` (when given) gets its exit code,
// -1 when it could not start or did not exit.
inline std::string outputOf(const std::vector<std::string>& argv, int* exitStatus = nullptr) {
    if (exitStatus) *exitStatus = -1;
    int fds[2];
    if (pipe(fds) != 0) return "";
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; started && (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int st = 0;
    if (started && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && exitStatus) *exitStatus = WEXITSTATUS(st);
    return text;
}

// A file of `bytes` pseudo-random bytes from `seed` (kept when it is already that size), so
// that nothing on the way compresses it.
inline bool makeFile(const std::string& path, std::int64_t bytes, std::uint64_t seed) {
    namespace fs = std::filesystem;
    if (fs::exists(path) && static_cast<std::int64_t>(fs::file_size(path)) == bytes) return true;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::mt19937_64 r(seed);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::int64_t left = bytes; left > 0;) {
        for (auto& w : block) w = r();
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8)));
        std::fwrite(block.data(), 1, n, f);
        left -= static_cast<std::int64_t>(n);
    }
    return std::fclose(f) == 0;
}

}  // namespace bench

namespace bench {

// A bench's goals. Each is measured and met, measured and short (said loudly), or not measured
// because the run it needed failed or gave nothing: an error, never a pass. The last line says
// "all goals met" only when every goal was measured and met; the exit code says the same
// (0 all met, 1 some short, 2 some not measured).
class Goals {
public:
    explicit Goals(std::string name) : name_(std::move(name)) {}
    // One goal's verdict line; answers `met` when measured.
    bool check(const std::string& what, bool measured, bool met) {
        ++count_;
        if (!measured) {
            ++missing_;
            std::printf("  %-66s *** NOT MEASURED (a run failed) ***\n", what.c_str());
            return false;
        }
        if (!met) ++short_;
        std::printf("  %-66s %s\n", what.c_str(), met ? "MET" : "*** SHORT ***");
        return met;
    }
    // A measurement that did not happen, outside any one goal.
    void error(const std::string& what) {
        ++missing_;
        std::printf("  *** ERROR: %s ***\n", what.c_str());
    }
    int finish() const {
        if (missing_ > 0)
            std::printf("%s: *** FAILED: %d measurement(s) did not happen; %d of %d goals short ***\n", name_.c_str(), missing_,
                        short_, count_);
        else if (short_ > 0 || count_ == 0)
            std::printf("%s: *** SHORT of %d of %d goals ***\n", name_.c_str(), short_, count_);
        else
            std::printf("%s: all goals met (%d of %d, every one measured)\n", name_.c_str(), count_, count_);
        return missing_ > 0 ? 2 : short_ > 0 || count_ == 0 ? 1 : 0;
    }

private:
    std::string name_;
    int count_ = 0, short_ = 0, missing_ = 0;
};

// The machine's load average, printed beside figures taken on a shared machine.
inline double loadAverage() {
    double load[3] = {0, 0, 0};
    return getloadavg(load, 3) > 0 ? load[0] : -1;
}

// A child with its stdout on a pipe, and its stdin too (a server child ends when it closes).
struct Child {
    pid_t pid = -1;
    int out = -1, in = -1;
};

inline Child launch(const std::vector<std::string>& argv) {
    Child c;
    int o[2], i[2];
    if (::pipe(o) != 0 || ::pipe(i) != 0) return c;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, i[0], 0);
    posix_spawn_file_actions_addclose(&fa, o[0]);
    posix_spawn_file_actions_addclose(&fa, i[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&c.pid, args[0], &fa, nullptr, args.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(o[1]);
    ::close(i[0]);
    c.out = o[0];
    c.in = i[1];
    return c;
}

inline std::string readLine(int fd) {
    std::string line;
    char ch;
    while (::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
}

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
