#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fnd {

// One line per call to the sink in force (stderr by default). Any thread; the sink runs under a
// lock and must not log itself.
class Log {
public:
    using Sink = std::function<void(const std::string&)>;
    static void write(const std::string& line);
    static void setSink(Sink sink);  // empty: back to stderr
};

// Captures every line written while it lives (tests); the sink in force before it comes back
// when it goes. Read lines() once the threads that log are idle.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

}  // namespace fnd
