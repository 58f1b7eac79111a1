#pragma once
// A program the test starts (argv, no shell), its standard output on a pipe; stopped with
// SIGTERM, by its own id, when the object goes.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace simtest {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGTERM);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    bool started() const { return pid_ > 0; }
    // One line of its output (without the newline), waiting up to `seconds`; "" on none.
    std::string readLine(double seconds = 20) {
        std::string line;
        char c;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return line;
            if (::read(out_, &c, 1) != 1 || c == '\n') return line;
            line += c;
        }
    }
    // The rest of its output and its exit status (it is waited for).
    int finish(std::string* output = nullptr) {
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) all.append(buf, n);
        if (output) *output = all;
        int st = 0;
        ::waitpid(pid_, &st, 0);
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Runs a program to its end; its output.
    static std::string run(const std::vector<std::string>& argv, int* status = nullptr) {
        ChildProcess p(argv);
        std::string out;
        const int st = p.started() ? p.finish(&out) : -1;
        if (status) *status = st;
        return out;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
};

}  // namespace simtest
