#include "programs/demo/Demo.h"

#include "editor/HXEVideoEditorViewController.h"
#include "editor/HovrexEdit.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MediaFile.h"
#include "sdk/kit/DefaultHost.h"
#include "programs/demo/DemoEdit.h"
#include "programs/demo/DemoPlay.h"
#include "programs/demo/RecordButton.h"
#include "programs/demo/DemoNetwork.h"
#include "programs/demo/DemoSession.h"
#include "programs/demo/DemoShare.h"
#include "programs/demo/DemoSummary.h"
#include "programs/demo/ScriptRunner.h"
#include "programs/demo/WindowFrontEnd.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"

#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace demo {

using namespace sdk;

namespace {

namespace fs = std::filesystem;

void removeOldShots(const std::string& dir) {
    std::error_code ec;
    // Only what a run writes: "NN-name.png".
    auto isShot = [](const std::string& n) {
        if (n.size() < 8 || !std::isdigit(static_cast<unsigned char>(n[0])) ||
            !std::isdigit(static_cast<unsigned char>(n[1])) || n[2] != '-' || !n.ends_with(".png"))
            return false;
        for (std::size_t i = 3; i + 4 < n.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(n[i])) && n[i] != '-' && n[i] != '_') return false;
        return true;
    };
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && isShot(e.path().filename().string())) fs::remove(e.path(), ec);
}

// What the run made, for the summary.
struct Outcome {
    int exitCode = 0;
    std::size_t screenshots = 0;
    std::string recorded;  // the clip recorded this run
    double recordedSeconds = 0;
};

// Opens the editor on a recording; an uploaded one goes straight to its (cancelled) result.
void edit(DemoSession& s, std::shared_ptr<Recording> recording, std::function<void(int)> then) {
    s.adopt(std::move(recording));
    s.result = -1;
    if (!s.recording->editable()) {
        s.result = 1;
        if (then) then(1);
        return;
    }
    HovrexEdit::editRecording(s.recording, [&s, then = std::move(then)](int code) {
        s.result = code;
        if (then) then(code);
    });
}

void noteRecording(Outcome& out, const std::shared_ptr<HXERecording>& r, const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "hovrex-demo: the recording: %s\n", problem.c_str());
    if (!r) return;
    out.recorded = r->path();
    out.recordedSeconds = r->duration();
}

// In a window: the user plays and records; each recording opens the editor, and OK the share
// screen, after which the game goes on. A given clip opens in the editor at once, and the demo
// ends when the user is done with it.
Outcome runWindow(DemoSession& s, std::shared_ptr<Recording> given) {
    Outcome out;
    auto& loop = fnd::RunLoop::main();
    const bool share = s.options.share;
    std::unique_ptr<DemoPlay> play;
    std::shared_ptr<fnd::Timer> watch;
    s.window->setQuitHandler([&] { loop.stop(); });
    auto afterEdit = [&s, share](int code) {
        // Back means the user left: no share screen after it.
        if (code == 0 && share) DemoShare::open(s);
    };
    if (given) {
        edit(s, given, afterEdit);
        watch = fnd::Timer::scheduledTimer(0.1, true, [&](fnd::Timer&) {
            if (s.result >= 0 && (!share || s.result != 0 || s.shareClosed)) loop.stop();
        });
        std::fprintf(stderr,
                     "hovrex-demo: the editor is open; Space plays, Left/Right move a second, Return is OK, "
                     "Escape is back, F2 rotates\n");
    } else {
        play = std::make_unique<DemoPlay>(s);
        play->setRecordedHandler([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
            noteRecording(out, r, problem);
            if (auto rec = std::dynamic_pointer_cast<Recording>(r)) edit(s, rec, afterEdit);
        });
        s.window->setKeyHandler([&](const SDL_Keysym& k) {
            return play->keyDown(k.sym == SDLK_F9, k.sym == SDLK_SPACE);
        });
        std::fprintf(stderr,
                     "hovrex-demo: the game is on; a click or Space jumps, the red button (or F9) records and "
                     "stops, then the editor opens; Escape leaves\n");
    }
    s.window->start();
    loop.run();
    if (watch) watch->invalidate();
    // A recording still running when the user leaves is finished before the demo ends.
    if (play && s.host->isRecording()) {
        bool finished = false;
        play->setRecordedHandler([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
            noteRecording(out, r, problem);
            finished = true;
        });
        play->recordButton()->toggle();
        loop.runUntil([&] { return finished; }, 60);
    }
    s.window->stop();
    s.window->setKeyHandler({});
    return out;
}

// Headless: the built-in script plays and records the game (or opens the given clip), edits,
// commentates and shares; or the user's script runs over the game or the given clip.
Outcome runHeadless(DemoSession& s, std::shared_ptr<Recording> given) {
    Outcome out;
    const DemoOptions& o = s.options;
    removeOldShots(o.outputDir);
    ScriptRunner runner(s.fe, o.outputDir, [h = s.host] { return h->playersBusy(); });
    if (o.accessibilityTree) runner.setAccessibilityTreeOutput(stdout);
    runner.setSlowWorkHandler([](double seconds) {
        if (seconds < 0) std::fprintf(stderr, "\n");
        else std::fprintf(stderr, "\rhovrex-demo: waiting for the clip to decode (%.0f s)", seconds);
    });
    auto failed = [&](const std::string& why) {
        std::fprintf(stderr, "hovrex-demo: %s\n", why.c_str());
        out.exitCode = 1;
        return false;
    };
    auto run = [&](const std::string& text) {
        std::string why;
        auto parsed = Script::parse(text, &why);
        return (parsed && runner.run(*parsed, &why)) || failed("script: " + why);
    };
    std::unique_ptr<DemoPlay> play;
    if (!given) play = std::make_unique<DemoPlay>(s);

    if (s.userScript) {
        if (given) edit(s, given, {});
        else
            play->setRecordedHandler([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
                noteRecording(out, r, problem);
                if (auto rec = std::dynamic_pointer_cast<Recording>(r)) edit(s, rec, {});
            });
        if (std::string why; !runner.run(*s.userScript, &why)) failed(o.script + ": " + why);
    } else {
        std::string why;
        auto recording = given;
        if (!recording) {
            recording = play->play(runner, o.playSeconds, run, &why);
            if (!recording) failed(why);
            else noteRecording(out, recording, "");
        }
        if (recording) {
            edit(s, recording, {});
            runner.wait(0.2);
            auto editor = DemoEdit::shownEditor();
            const bool editable = s.recording->editable();
            if (editable && !editor) {
                failed("the editor did not open");
            } else if (!editable || DemoEdit::walk(*editor, run, &why) || (!why.empty() && failed(why))) {
                editor.reset();
                runner.wait(0.5);
                if (o.share && s.result == 0 && !DemoShare::walk(s, runner, run, &why)) failed("share: " + why);
            }
        }
    }
    runner.settle();
    out.screenshots = runner.screenshots().size();
    return out;
}

int summarise(DemoSession& s, const Outcome& out) {
    int exitCode = out.exitCode;
    DemoSummary summary;
    summary.result = s.result;
    summary.headless = s.headless();
    summary.screenshots = out.screenshots;
    summary.outputDir = s.options.outputDir;
    summary.recorded = out.recorded;
    summary.recordedSeconds = out.recordedSeconds;
    const auto& r = s.recording;
    if (r) {
        summary.trimmed = r->hasTrim();
        summary.saved = r->lastSaveError().empty();
        summary.trimStart = r->trimStart();
        summary.trimEnd = r->trimEnd();
        summary.duration = r->duration();
        summary.commentary = r->commentType() == HXECommentTypeAudio   ? "voice"
                             : r->commentType() == HXECommentTypeVideo ? "face"
                                                                       : "";
        if (const std::string edited = ShareSession::of(*r)->editedClipPath(); s.result == 0 && edited != r->path()) {
            summary.edited = edited;
            if (auto file = av::MediaFile::open(edited)) summary.editedDuration = file->duration().seconds();
        }
    }
    std::printf("%s\n", summary.line().c_str());
    // Only an editor that was opened and not finished is a failed run; a game played and left is not.
    if (s.result < 0 && exitCode == 0 && r) exitCode = 1;
    if (!r) return exitCode;
    if (const auto& page = r->uploadInfo()->videoPageURL(); page && r->uploadInfo()->state() == UploadState::Uploaded)
        std::printf("hovrex-demo: uploaded; its page is %s%s\n", page->c_str(), s.network->pageNote().c_str());
    // The trim above is the recording's; say so when the disk does not have it.
    if (const std::string& unsaved = r->lastSaveError(); !unsaved.empty()) {
        std::printf("hovrex-demo: the edit was not stored: %s\n", unsaved.c_str());
        if (exitCode == 0) exitCode = 3;
    }
    return exitCode;
}

// The steps, in order: set up, play and record (or the given clip), edit, share, summary.
int runSteps(const DemoOptions& o) {
    DemoSession s(o);
    if (const int code = s.open()) return code;
    int code = 0;
    auto given = s.givenRecording(&code);
    if (code) return code;
    const Outcome out = s.headless() ? runHeadless(s, std::move(given)) : runWindow(s, std::move(given));
    return summarise(s, out);
}

}  // namespace

int Demo::run(const DemoOptions& o) {
    // Pictures of a few MB are made and freed every frame on several threads (renderer,
    // decoder, recorder). With malloc's sliding threshold they land in its per-thread arenas
    // after the first free, and a host that records again and again grows as they fragment; a
    // fixed threshold keeps them mapped on their own and given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const int code = runSteps(o);
    // What the run's threads freed stays in malloc's per-thread arenas unless given back; a
    // host that runs the loop again and again would otherwise grow with each run.
    malloc_trim(0);
    return code;
}

}  // namespace demo
