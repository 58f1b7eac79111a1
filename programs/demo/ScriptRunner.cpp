/*
 * Plays a parsed script by turning its commands into touches, text and rotations on the front end,
 * with the run loop's clock moved by hand between them. wait() is the heart of it: the other
 * commands use it to let the interface react, and it stops after each tick until busy_ says the
 * other threads are done. settle() does not move the clock; it waits in real time for posts to
 * stop. run() ends at the first command that fails.
 */
#include "programs/demo/ScriptRunner.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AccessibilityTree.h"
#include "programs/demo/FrontEnd.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace demo {


namespace {

constexpr double kBusyTimeout = 5.0;  // real seconds a decoder may take for one answer
constexpr double kQuiet = 0.15;       // real seconds without a post that count as settled
constexpr int kMaxSettleRounds = 100;

}  // namespace

ScriptRunner::ScriptRunner(FrontEnd& frontEnd, std::string outputDir, std::function<bool()> busy)
    : fe_(frontEnd), dir_(std::move(outputDir)), busy_(std::move(busy)) {}

// Both counters belong to the caller, so they add up over all the ticks of one wait. After a
// report at 1.3 s, reported is 1 and the next comes once waited reaches 2.
void ScriptRunner::waitForWork(double& waited, int& reported) {
    if (!busy_ || !busy_()) return;
    const auto start = std::chrono::steady_clock::now();
    fnd::RunLoop::main().runUntil([this] { return !busy_(); }, kBusyTimeout);
    waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Slow work (a large clip decoding) is told once a second, so a long run is not silent.
    if (onSlow_ && waited >= reported + 1.0) {
        reported = static_cast<int>(waited);
        onSlow_(waited);
    }
}

void ScriptRunner::wait(double seconds) {
    auto& loop = fnd::RunLoop::main();
    double left = seconds, waited = 0;
    int reported = 0;
    // Repeated subtraction leaves a tiny rounding rest; comparing with zero could add a tick for
    // it.
    while (left > 1e-9) {
        const double step = std::min(kTick, left);
        loop.advance(step);
        left -= step;
        // The work this tick set off is finished first, then what it posted is run, so the next
        // tick starts from its results.
        waitForWork(waited, reported);
        loop.runPending();
    }
    // The closing -1 is sent only if a time was told before it, so quick waits stay silent.
    if (onSlow_ && reported > 0) onSlow_(-1);
}

void ScriptRunner::settle() {
    auto& loop = fnd::RunLoop::main();
    loop.runPending();
    double waited = 0;
    int reported = 0;
    // Each round that still sees a post starts the quiet time again. The limit on rounds ends this
    // for a screen whose posts keep coming.
    for (int i = 0; i < kMaxSettleRounds; ++i) {
        waitForWork(waited, reported);
        if (!loop.waitForPosts(kQuiet)) break;
    }
    loop.runPending();
    if (onSlow_ && reported > 0) onSlow_(-1);
}

bool ScriptRunner::drag(ui::Point from, ui::Point to, double seconds) {
    if (!fe_.touchDown(from)) return false;
    // Even a short drag moves in at least four steps: 0.05 s becomes four of 0.0125 s. A drag of 0
    // s makes its four moves with no time between them.
    const int steps = std::max(4, static_cast<int>(std::ceil(seconds / kTick)));
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        // t ends at exactly 1, so the last move is already at the end point when the finger lifts.
        const double t = static_cast<double>(i) / steps;
        fe_.touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    fe_.touchUp(to);
    return true;
}

bool ScriptRunner::screenshot(const std::string& name, bool settleFirst, std::string* error) {
    if (settleFirst) settle();
    else fnd::RunLoop::main().runPending();
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    char prefix[16];
    // The number comes from the pictures written so far, so a failed one leaves no gap: after two,
    // the next is "03-".
    std::snprintf(prefix, sizeof prefix, "%02zu-", shots_.size() + 1);
    const std::string path = (std::filesystem::path(dir_) / (prefix + name + ".png")).string();
    if (treeOut_) {
        std::fprintf(treeOut_, "accessibility tree of %s%s:\n%s", prefix, name.c_str(),
                     ui::AccessibilityTree::ofScreen().description().c_str());
        std::fflush(treeOut_);
    }
    std::string why;
    if (!fe_.render().writePng(path, &why)) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    }
    shots_.push_back(path);
    return true;
}

bool ScriptRunner::run(const Script& script, std::string* error) {
    using Kind = Script::Command::Kind;
    for (const auto& c : script.commands) {
        auto fail = [&](const std::string& why) {
            if (error) *error = "line " + std::to_string(c.line) + ": " + why;
            return false;
        };
        switch (c.kind) {
            case Kind::Tap:
                if (!fe_.touchDown(c.from)) return fail("nothing on screen takes a touch there");
                // The finger stays down for about three ticks, so the interface can show the press
                // before the release.
                wait(0.05);
                fe_.touchUp(c.from);
                wait(kTick);
                break;
            case Kind::Drag:
                if (!drag(c.from, c.to, c.seconds)) return fail("nothing on screen takes a touch there");
                wait(kTick);
                break;
            case Kind::Wait: wait(c.seconds); break;
            case Kind::Type:
                if (!fe_.typeText(c.text)) return fail("nothing takes typed text");
                wait(kTick);
                break;
            case Kind::Rotate:
                if (!fe_.rotate()) return fail("the screen on show keeps its orientation (close the share screen first)");
                // Longer than the 0.3 s that rotate() takes by default, so the next command meets
                // a finished turn.
                wait(0.5);
                break;
            case Kind::Screenshot:
            case Kind::Snapshot: {
                std::string why;
                if (!screenshot(c.text, c.kind == Kind::Screenshot, &why)) return fail(why);
                break;
            }
        }
    }
    return true;
}

}  // namespace demo
