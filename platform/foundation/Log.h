#pragma once
#include <functional>
#include <string>
#include <vector>

namespace fnd {

// One line per call to the sink in force (stderr by default).
class Log {
public:
    using Sink = std::function<void(const std::string&)>;
    static void write(const std::string& line);
    static void setSink(Sink sink);  // empty: back to stderr
};

// Captures every line written while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace fnd
