#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace testhost {

// Every call the components made on the test host, in order, as texts such as
// "Hovrex.pauseAllSound", "context.setInterfaceOrientationLocked(true)" or
// "recording.trimFromTime(2.5, 10)". Reads (getters) are kept apart from commands so that the
// command list stays short. Safe to append from any thread (recorders are made off the main
// thread).
class CallLog {
public:
    void command(std::string text);
    void query(std::string text);

    // Commands only, in order.
    std::vector<std::string> commands() const;
    // Commands and queries, in order.
    std::vector<std::string> all() const;
    // Commands whose text starts with `prefix` ("player." or "recording.trimFromTime").
    std::vector<std::string> commandsStartingWith(const std::string& prefix) const;
    int count(const std::string& text) const;  // exact command texts
    bool has(const std::string& text) const { return count(text) > 0; }
    // True when the commands contain `texts` in this order (others may come between).
    bool inOrder(const std::vector<std::string>& texts) const;
    // How many queries start with `prefix`.
    int queries(const std::string& prefix) const;
    void clear();

private:
    struct Entry {
        std::string text;
        bool query;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Argument texts for the log.
std::string arg(bool v);
std::string arg(double v);
std::string arg(long long v);
inline std::string arg(int v) { return arg(static_cast<long long>(v)); }
inline std::string arg(long v) { return arg(static_cast<long long>(v)); }
inline std::string arg(float v) { return arg(static_cast<double>(v)); }
inline std::string arg(const std::string& v) { return v; }
inline std::string arg(const char* v) { return v ? v : "none"; }

template <class... A>
std::string call(const std::string& name, const A&... a) {
    if constexpr (sizeof...(a) == 0) {
        return name;
    } else {
        std::string out = name + "(";
        bool first = true;
        ((out += (first ? "" : ", ") + arg(a), first = false), ...);
        return out + ")";
    }
}

}  // namespace testhost
