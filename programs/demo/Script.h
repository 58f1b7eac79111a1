#pragma once
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace demo {

// A scripted run, one command a line (points are screen points; '#' starts a comment):
//
//   tap X Y
//   drag X0 Y0 X1 Y1 [SECONDS]     (0.4 s when not given)
//   wait SECONDS
//   type TEXT...                   (the rest of the line, into the first responder)
//   rotate
//   screenshot NAME                (letters, digits, '-', '_': it names a file)
//   snapshot NAME                  (a screenshot taken at once, without waiting for the other
//                                   threads' posts to stop: for a screen that keeps changing,
//                                   such as a running upload)
struct Script {
    struct Command {
        enum class Kind { Tap, Drag, Wait, Type, Rotate, Screenshot, Snapshot } kind;
        ui::Point from, to;
        double seconds = 0;
        std::string text;  // type: the text; screenshot, snapshot: the name
        int line = 0;
    };
    std::vector<Command> commands;

    // Longest wait or drag accepted, and the most commands, so a script cannot hang a run.
    static constexpr double kMaxSeconds = 600;
    static constexpr std::size_t kMaxCommands = 10000;

    // None, with "line N: reason", at the first bad line.
    static std::optional<Script> parse(const std::string& text, std::string* error = nullptr);
};

}  // namespace demo
