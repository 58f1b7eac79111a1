#pragma once
// Runs the demo in a child process (its own run loop, host and windows), its stdout into a file.
#include "programs/demo/Demo.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sdktest {

// The exit code (-1 when it did not exit) and what it printed (stdout, and stderr when asked).
inline std::pair<int, std::string> runDemoInChild(const demo::DemoOptions& o, const std::string& log,
                                                  bool withStderr = false) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        if (withStderr) ::dup2(fd, 2);
        const int code = demo::Demo::run(o);
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

}  // namespace sdktest
