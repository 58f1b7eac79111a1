/*
 * Turns script text into a list of commands, or into the reason why its first bad line was
 * refused. Each line loses its comment, gives up its first word as the command, and has its
 * remaining words checked by the helpers for numbers, names and leftovers. Nothing is run here,
 * and one bad line discards the whole script, so a run does not begin on a half-read one.
 */
#include "programs/demo/Script.h"

#include <cmath>
#include <sstream>

namespace demo {


namespace {

// Takes one whole word and wants all of it to be a number: for "12px" stod uses 2 of 4 characters,
// so it is refused. stod throws on a word with no number or one too large, and isfinite turns away
// "inf" and "nan".
bool number(std::istringstream& in, double& out) {
    std::string word;
    if (!(in >> word)) return false;
    std::size_t used = 0;
    try {
        out = std::stod(word, &used);
    } catch (...) {
        return false;
    }
    return used == word.size() && std::isfinite(out);
}

bool nothingLeft(std::istringstream& in) {
    std::string rest;
    return !(in >> rest);
}

// Slashes and dots are refused, so a name cannot lead out of the output folder. The characters are
// read as unsigned because isalnum is undefined for negative values.
bool goodName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

std::optional<Script> Script::parse(const std::string& text, std::string* error) {
    Script script;
    std::istringstream lines(text);
    std::string raw;
    int n = 0;
    auto bad = [&](const std::string& why) -> std::optional<Script> {
        if (error) *error = "line " + std::to_string(n) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, raw)) {
        ++n;
        // getline leaves the '\r' of a Windows line ending in place, where it would end up in a
        // typed text.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const auto hash = raw.find('#');
        // Without a '#', find gives npos and the whole line is kept. The cut comes before the
        // command is known, so a typed text cannot hold a '#' either.
        const std::string line = raw.substr(0, hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        // Checked after blank and comment lines are skipped, so these do not count towards the
        // limit.
        if (script.commands.size() >= kMaxCommands) return bad("too many commands");
        Command c{};
        c.line = n;
        if (word == "tap") {
            c.kind = Command::Kind::Tap;
            if (!number(in, c.from.x) || !number(in, c.from.y) || !nothingLeft(in)) return bad("tap takes X Y");
        } else if (word == "drag") {
            c.kind = Command::Kind::Drag;
            if (!number(in, c.from.x) || !number(in, c.from.y) || !number(in, c.to.x) || !number(in, c.to.y))
                return bad("drag takes X0 Y0 X1 Y1 [SECONDS]");
            c.seconds = 0.4;
            // A fifth word must be the time: "drag 0 0 9 9 fast" is refused, not run at 0.4 s.
            if (std::string extra; in >> extra) {
                std::istringstream time(extra);
                if (!number(time, c.seconds) || !nothingLeft(in)) return bad("drag takes X0 Y0 X1 Y1 [SECONDS]");
            }
            if (c.seconds < 0 || c.seconds > kMaxSeconds) return bad("the drag's time is out of range");
        } else if (word == "wait") {
            c.kind = Command::Kind::Wait;
            if (!number(in, c.seconds) || !nothingLeft(in)) return bad("wait takes SECONDS");
            if (c.seconds < 0 || c.seconds > kMaxSeconds) return bad("the wait is out of range");
        } else if (word == "type") {
            c.kind = Command::Kind::Type;
            // Blanks before the text are skipped, those after it are kept. With nothing there, the
            // text stays empty and is refused.
            std::getline(in >> std::ws, c.text);
            if (c.text.empty()) return bad("type takes a text");
        } else if (word == "rotate") {
            c.kind = Command::Kind::Rotate;
            if (!nothingLeft(in)) return bad("rotate takes nothing");
        } else if (word == "screenshot" || word == "snapshot") {
            c.kind = word == "screenshot" ? Command::Kind::Screenshot : Command::Kind::Snapshot;
            if (!(in >> c.text) || !nothingLeft(in)) return bad(word + " takes NAME");
            if (!goodName(c.text)) return bad("a screenshot name is letters, digits, '-' and '_'");
        } else {
            return bad("unknown command \"" + word + "\"");
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

}  // namespace demo
