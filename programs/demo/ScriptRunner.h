#pragma once
#include "programs/demo/Script.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace demo {

class FrontEnd;

// Runs scripts against a front end without a display, under the main run loop's manual
// clock: time moves a display tick at a time, and after each tick the runner waits (in real
// time, bounded) for the work that other threads owe the main thread (`busy` tells), so that a
// run shows the same pictures however fast the machine is. Screenshots are numbered PNGs in the
// output folder ("01-editor.png").
class ScriptRunner {
public:
    static constexpr double kTick = 1.0 / 60;

    ScriptRunner(FrontEnd& frontEnd, std::string outputDir, std::function<bool()> busy = {});

    // False, with the reason, at the first command that fails (a touch that nothing took, a PNG
    // that cannot be written). Numbering carries on across runs.
    bool run(const Script& script, std::string* error = nullptr);
    // Moves time on, one tick at a time.
    void wait(double seconds);
    // Lets the other threads' posts in until none has come for a short while.
    void settle();

    const std::vector<std::string>& screenshots() const { return shots_; }
    // When set, each screenshot is preceded by the screen's accessibility tree, as the reader
    // would walk it, printed here.
    void setAccessibilityTreeOutput(std::FILE* out) { treeOut_ = out; }
    // Told, about once a real second, how long a wait or settle has waited for the other
    // threads once that passes a second; then once with -1 when the wait is over.
    void setSlowWorkHandler(std::function<void(double)> h) { onSlow_ = std::move(h); }

private:
    bool drag(ui::Point from, ui::Point to, double seconds);
    // After settling, or at once (a snapshot).
    bool screenshot(const std::string& name, bool settleFirst, std::string* error);
    void waitForWork(double& waited, int& reported);

    FrontEnd& fe_;
    std::string dir_;
    std::function<bool()> busy_;
    std::vector<std::string> shots_;
    std::FILE* treeOut_ = nullptr;
    std::function<void(double)> onSlow_;
};

}  // namespace demo
