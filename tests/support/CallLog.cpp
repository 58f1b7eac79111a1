/*
 * Keeps one mutex-guarded list of call texts, each flagged as command or query, and answers
 * questions about it. Direct readers of the list take the lock themselves; the others work on the
 * copy that commands() returns, so later calls don't disturb them.
 */
#include "tests/support/CallLog.h"

#include <cstdio>

namespace testhost {

void CallLog::command(std::string text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(text), false});
}

void CallLog::query(std::string text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(text), true});
}

std::vector<std::string> CallLog::commands() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (!e.query) out.push_back(e.text);
    return out;
}

std::vector<std::string> CallLog::all() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

std::vector<std::string> CallLog::commandsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // The lock is taken inside commands(); holding it here as well would lock a non-recursive
    // mutex twice.
    for (auto& c : commands())
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

int CallLog::count(const std::string& text) const {
    int n = 0;
    for (auto& c : commands()) n += c == text;
    return n;
}

bool CallLog::inOrder(const std::vector<std::string>& texts) const {
    auto cmds = commands();
    std::size_t at = 0;
    // One pass with a cursor: for texts {a, b}, the commands a, x, b move it 0, 1, 1, 2, which is
    // a match. An empty list matches at once, and a repeated text needs as many separate calls.
    for (const auto& c : cmds)
        if (at < texts.size() && c == texts[at]) ++at;
    return at == texts.size();
}

int CallLog::queries(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_) n += e.query && e.text.rfind(prefix, 0) == 0;
    return n;
}

void CallLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::string arg(bool v) { return v ? "true" : "false"; }

std::string arg(double v) {
    char buf[32];
    // %g drops trailing zeros and keeps six significant digits: 10.0 gives "10", 1234567.0 gives
    // "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string arg(long long v) { return std::to_string(v); }

}  // namespace testhost
