#pragma once
#include <chrono>
#include <map>
#include <string>

namespace sdk {

// One log line for what was refused, at most once a second for each kind of refusal: a game
// that hands in the same bad thing every frame says so once a second, with the count of the
// repeats in between, instead of sixty lines. One thread at a time.
class RefusalLog {
public:
    explicit RefusalLog(std::string prefix) : prefix_(std::move(prefix)) {}
    // `kind` groups repeats; `line` is what is written.
    void refuse(const std::string& kind, const std::string& line);
    // Lines written so far (tests, counts).
    int written() const { return written_; }

private:
    struct Kind {
        std::chrono::steady_clock::time_point last{};
        int repeats = 0;
        bool seen = false;
    };
    std::string prefix_;
    std::map<std::string, Kind> kinds_;
    int written_ = 0;
};

}  // namespace sdk
