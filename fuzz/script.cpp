// Demo scripts: any bytes parse without a crash or a hang; a script that parses holds only
// finite points and times inside their limits, prints back to text that parses to the same
// commands, and ignores no word of its lines (one more word on a command line is refused).
// A refused script names a line that exists.
#include "programs/demo/Script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Kind = demo::Script::Command::Kind;

void check(bool ok) {
    if (!ok) std::abort();
}

// Hex floats: exact, so a printed number reads back as the very same double.
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Each command goes on its own line number, so the lines compare too. CRLF endings: the parser
// drops one '\r', so a typed text ending in '\r' keeps it.
std::string print(const demo::Script& script) {
    std::string out;
    int line = 1;
    for (const auto& c : script.commands) {
        for (; line < c.line; ++line) out += "\r\n";
        switch (c.kind) {
        case Kind::Tap: out += "tap " + num(c.from.x) + " " + num(c.from.y); break;
        case Kind::Drag:
            out += "drag " + num(c.from.x) + " " + num(c.from.y) + " " + num(c.to.x) + " " + num(c.to.y) +
                   " " + num(c.seconds);
            break;
        case Kind::Wait: out += "wait " + num(c.seconds); break;
        case Kind::Type: out += "type " + c.text; break;
        case Kind::Rotate: out += "rotate"; break;
        case Kind::Screenshot: out += "screenshot " + c.text; break;
        case Kind::Snapshot: out += "snapshot " + c.text; break;
        }
        out += "\r\n";
        ++line;
    }
    return out;
}

bool same(const demo::Script::Command& a, const demo::Script::Command& b) {
    return a.kind == b.kind && a.from == b.from && a.to == b.to && a.seconds == b.seconds &&
           a.text == b.text && a.line == b.line;
}

void checkCommand(const demo::Script::Command& c) {
    check(std::isfinite(c.from.x) && std::isfinite(c.from.y) && std::isfinite(c.to.x) && std::isfinite(c.to.y));
    check(c.seconds >= 0 && c.seconds <= demo::Script::kMaxSeconds);
    switch (c.kind) {
    case Kind::Type:
        check(!c.text.empty() && c.text.find_first_of("\n#") == std::string::npos);
        break;
    case Kind::Screenshot:
    case Kind::Snapshot:
        check(!c.text.empty() && c.text.size() <= 64);
        for (unsigned char ch : c.text) check(std::isalnum(ch) || ch == '-' || ch == '_');
        break;
    default: check(c.text.empty()); break;
    }
}

// The input's lines as the parser splits them.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto script = demo::Script::parse(text, &why);
    if (!script) {
        const auto lines = split(text);
        int n = 0;
        check(std::sscanf(why.c_str(), "line %d: ", &n) == 1);
        check(n >= 1 && static_cast<std::size_t>(n) <= lines.size());
        return 0;
    }
    check(script->commands.size() <= demo::Script::kMaxCommands);
    int last = 0;
    for (const auto& c : script->commands) {
        checkCommand(c);
        check(c.line > last);
        last = c.line;
    }

    const auto again = demo::Script::parse(print(*script));
    check(again && again->commands.size() == script->commands.size());
    for (std::size_t i = 0; i < script->commands.size(); ++i) check(same(script->commands[i], again->commands[i]));

    // A few commands only, so that one input stays quick.
    const auto lines = split(text);
    const std::size_t tries = std::min<std::size_t>(script->commands.size(), 8);
    for (std::size_t i = 0; i < tries; ++i) {
        const auto& c = script->commands[i];
        if (c.kind == Kind::Type) continue;
        auto changed = lines;
        std::string& line = changed[static_cast<std::size_t>(c.line - 1)];
        std::size_t cut = line.find('#');
        if (cut == std::string::npos) cut = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
        line.insert(cut, " x");
        check(!demo::Script::parse(join(changed)));
    }
    return 0;
}
