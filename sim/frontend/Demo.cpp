/*
 * Runs the demo from set-up to exit code: it prepares a clip, a host, an upload server and a
 * recording store, opens the editor over a game picture, goes on to the share screen and prints a
 * summary. In a window, a timer watches for the end of each step; headless, a ScriptRunner plays
 * text scripts, the built-in ones made from where the controls are at that moment. Both paths
 * share a Session, which the callbacks of the editor and the share screen write to. The steps of
 * set-up and teardown depend on their order.
 */
#include "sim/frontend/Demo.h"

#include "cloud/HovrexCloud.h"
#include "cloud/HXCMainContainer.h"
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_ToolbarButtonItem.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HovrexEdit.h"
#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sim/frontend/CommentaryTour.h"
#include "sim/frontend/DemoCapture.h"
#include "sim/frontend/DemoSummary.h"
#include "sim/frontend/FrontEnd.h"
#include "sim/media/GameScene.h"
#include "sim/store/Recording.h"
#include "sim/store/RecordingStore.h"
#include "sim/media/SampleClip.h"
#include "sim/frontend/DemoNetwork.h"
#include "sim/frontend/ScriptRunner.h"
#include "sim/frontend/ScriptText.h"
#include "sim/frontend/ShareTour.h"
#include "sim/SimContext.h"
#include "sim/SimHost.h"
#include "sim/media/SoundDevice.h"
#include "sim/frontend/WindowFrontEnd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <sstream>

namespace sim {

namespace {

namespace fs = std::filesystem;

// Follows the chain of presented controllers in each visible window, because the editor may lie
// over another controller instead of being a root. Null means that no editor is on screen.
std::shared_ptr<HXEVideoEditorViewController> findEditor() {
    for (const auto& w : ui::Application::sharedApplication().visibleWindows()) {
        for (auto c = w->rootViewController(); c; c = c->presentedViewController())
            if (auto e = std::dynamic_pointer_cast<HXEVideoEditorViewController>(c)) return e;
    }
    return nullptr;
}

// The buffer cuts a line at 127 characters. Arguments that the format does not name are ignored,
// so c and d can stay at their defaults.
std::string line(const char* fmt, double a, double b, double c = 0, double d = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// The editor part of the built-in script, from where the editor's controls are now.
std::string editorScript(const HXEVideoEditorViewController& editor) {
    // Each part is written only when its control exists, so a missing control leaves its steps out
    // of the script.
    std::ostringstream s;
    s << "wait 1\nscreenshot editor\n";
    if (editor.playButton()) {
        // The same tap serves three times: to play, to bring the controls back and to pause.
        const std::string play = ScriptText::tapOn(*editor.playButton());
        s << play << "wait 2.5\nscreenshot playing\n";
        // While it plays the controls are hidden: the first tap brings them back, the second pauses.
        s << play << "wait 0.5\n";
        s << play << "wait 0.5\nscreenshot paused\n";
    }
    if (editor.topBar() && editor.topBar()->editProgressView()) {
        const ui::Rect r = ScriptText::onScreen(*editor.topBar()->editProgressView());
        const double y = r.midY(), w = r.width();
        // Grabs the bar 8 points inside its left end and moves by 18 % of the width. On a bar at x
        // 100 that is 500 wide, the drag goes from 108 to 198.
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 8, y, r.x() + 8 + 0.18 * w, y) << "wait 0.5\n";
        s << "screenshot trim-start\n";
        // The same from the right end, by 22 %: on that bar from 592 to 482.
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.maxX() - 8, y, r.maxX() - 8 - 0.22 * w, y) << "wait 0.5\n";
        // This drag starts between the two moved ends, at 45 % of the width, and goes to 38 %:
        // from 325 to 290 on the same bar.
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 0.45 * w, y, r.x() + 0.38 * w, y) << "wait 1\n";
        s << "screenshot trimmed\n";
    }
    return s.str();
}

std::string okScript(const HXEVideoEditorViewController& editor) {
    // Without an OK button the script is empty, and no tap is made.
    if (!editor.toolBar() || !editor.toolBar()->okButton()) return "";
    return ScriptText::tapOn(*editor.toolBar()->okButton()) + "wait 1.5\n";
}

template <class T>
T* findView(ui::View& v) {
    if (auto* hit = dynamic_cast<T*>(&v)) return hit;
    for (const auto& sub : v.subviews())
        if (auto* hit = findView<T>(*sub)) return hit;
    return nullptr;
}

void removeOldShots(const std::string& dir) {
    std::error_code ec;
    // Only what a run writes: "NN-name.png".
    auto isShot = [](const std::string& n) {
        // Eight characters is the shortest name that fits: two digits, a dash, one character and
        // ".png". 01-a.png passes, 1-a.png does not.
        if (n.size() < 8 || !std::isdigit(static_cast<unsigned char>(n[0])) ||
            !std::isdigit(static_cast<unsigned char>(n[1])) || n[2] != '-' || !n.ends_with(".png"))
            return false;
        // Stops before the four characters of the extension. A name such as "01-my shot.png" is
        // left alone because of its space.
        for (std::size_t i = 3; i + 4 < n.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(n[i])) && n[i] != '-' && n[i] != '_') return false;
        return true;
    };
    // With the error code passed in, a folder that cannot be opened gives an empty range instead
    // of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && isShot(e.path().filename().string())) fs::remove(e.path(), ec);
}

// Only a regular file of a sane size: a FIFO, a device (/dev/zero) or a folder is refused
// before anything is read.
bool readScript(const std::string& path, std::string& out, std::string* error) {
    // The limit is 1 MiB.
    return fnd::RegularFile::read(path, out, 1u << 20, error);
}

// The folder exists (made when missing) and takes a new file.
bool canWriteTo(const std::string& dir, std::string* why) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    // create_directories also succeeds for a folder that exists but cannot be written to, so only
    // making a file in it settles the question.
    const fs::path probe = fs::path(dir) / ".hovrex-write-check";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    fs::remove(probe, ec);
    return true;
}

// What the callbacks and both ways of running share. The callbacks hold it by reference, so it has
// to outlive the editor and the share screen.
struct Session {
    std::shared_ptr<SimHost> host;
    std::shared_ptr<Recording> recording;
    std::shared_ptr<ui::Window> game;
    std::unique_ptr<GameScene> scene;
    // Stays -1 until the editor reports its code; 0 leads on to the share screen. A value still
    // negative at the end makes run fail.
    int result = -1;
    bool shareClosed = false;
};

void openShare(Session& s, const std::string& title) {
    // Cleared first, so that the closing of an earlier share screen is not taken for the closing
    // of this one.
    s.shareClosed = false;
    HovrexCloud::shareWithTitle(title, s.recording, [&s] { s.shareClosed = true; });
}

}  // namespace

// Returns 2 when set-up fails, 1 when a script step fails or the editor gave no result, 3 when the
// only trouble is that the edit was not stored, and otherwise 0.
int Demo::run(const DemoOptions& o) {
    const std::string resources = o.resourcesDir.empty() ? std::string(HOVREX_SIM_RESOURCES) : o.resourcesDir;
    if (!fs::is_directory(resources + "/HovrexEdit.bundle")) {
        std::fprintf(stderr, "hovrex-demo: no resources at %s (build the 'resources' target)\n", resources.c_str());
        return 2;
    }
    // A kept recording wins over a clip when both are given; the sample is used when neither is.
    std::string clip = !o.recording.empty() ? o.recording : o.clip;
    if (clip.empty()) {
        clip = o.sampleClip;
        std::string error;
        bool announced = false;
        const bool ok = SampleClip::ensure(clip, {}, &error, [&](double f) {
            // The heading comes with the first progress report, so nothing is printed when ensure
            // has no progress to tell.
            if (!announced) std::fprintf(stderr, "hovrex-demo: making the sample clip %s\n", clip.c_str());
            announced = true;
            std::fprintf(stderr, "\r  %3d%%", static_cast<int>(f * 100));
            if (f >= 1) std::fprintf(stderr, "\n");
        });
        if (!ok) {
            std::fprintf(stderr, "hovrex-demo: %s\n", error.c_str());
            return 2;
        }
    }
    std::string script;
    // The script is read and parsed before the window, the host and the server exist, so a mistake
    // in it ends the run with nothing to tear down.
    if (std::string why; !o.script.empty() && !readScript(o.script, script, &why)) {
        std::fprintf(stderr, "hovrex-demo: cannot read the script (%s)\n", why.c_str());
        return 2;
    }
    std::optional<Script> userScript;
    if (!o.script.empty()) {
        std::string error;
        userScript = Script::parse(script, &error);
        if (!userScript) {
            std::fprintf(stderr, "hovrex-demo: %s: %s\n", o.script.c_str(), error.c_str());
            return 2;
        }
    }

    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    fnd::Bundle::setMainBundlePath(resources);
    FrontEnd fe;
    fe.setUpScreen();

    // A window when one can be shown; the scripted run otherwise, saying why.
    std::unique_ptr<WindowFrontEnd> window;
    // A user script makes the run headless even in window mode, because only the ScriptRunner
    // plays scripts.
    if (o.mode != DemoOptions::Mode::Headless && userScript == std::nullopt) {
        std::string why;
        window = WindowFrontEnd::open(fe, "Hovrex demo", &why);
        if (!window) std::fprintf(stderr, "hovrex-demo: no window (%s); running the script headless instead\n", why.c_str());
    }
    if (!window) {
        std::string why;
        // Only the headless run needs the folder. Asking now means that a folder without write
        // access is reported before the editor opens, not at the first screenshot.
        if (!canWriteTo(o.outputDir, &why)) {
            std::fprintf(stderr, "hovrex-demo: cannot write screenshots to the folder %s: %s\n", o.outputDir.c_str(),
                         why.c_str());
            return 2;
        }
    }
    // With the manual clock, time moves as the script's waits ask and not with the machine's
    // speed.
    if (window) loop.useRealClock();
    else loop.useManualClock();
    // Headless runs get no playback device, so they are silent and work on a machine without one.
    std::shared_ptr<SoundDevice> sound = window ? SoundDevice::open() : nullptr;
    av::AudioSession::sharedInstance().setOutput(sound);

    std::string captureError;
    // Comes after the window was tried, because the default microphone depends on the outcome: the
    // sample voice headless, the capture device in a window.
    const auto capture = DemoCapture::configure(o, window != nullptr, &captureError);
    if (!capture) {
        std::fprintf(stderr, "hovrex-demo: %s\n", captureError.c_str());
        return 2;
    }
    std::fprintf(stderr, "hovrex-demo: commentary from %s\n", DemoCapture::describe(*capture).c_str());

    Session s;
    // The capture configuration goes in through the constructor, before the editor can ask the
    // host for a recorder.
    s.host = std::make_shared<SimHost>(resources, sound, *capture);
    // From here on every early return has to uninstall the host again.
    host::install(s.host);
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());

    std::string error, problem;
    // Started before the store, which takes its upload configuration from it.
    auto network = DemoNetwork::start(o.serverURL, o.serverDir, std::dynamic_pointer_cast<SimContext>(s.host->defaultContext()), &error);
    if (!network) {
        std::fprintf(stderr, "hovrex-demo: no upload server (%s)\n", error.c_str());
        host::uninstall();
        return 2;
    }
    auto store = RecordingStore::initWithDirectory(o.storeDir, &error);
    // An uploaded clip can no longer be edited, so each run records the sample afresh unless a
    // kept recording is asked for.
    if (store && o.recording.empty() && o.clip.empty()) {
        clip = store->newClipFrom(clip, &error);
        // An empty path means that the copy failed. Dropping the store skips the next block and
        // leads to the common exit below, which prints the reason in error.
        if (clip.empty()) store.reset();
    }
    if (store) {
        std::error_code sizeError;
        // The limit set below is half the clip's size per second, so a clip of 6 MiB goes at 3 MiB
        // per second. Under 128 KiB the floor of 64 KiB per second takes over and the upload is
        // shorter than two seconds.
        UploadConfig config = network->uploadConfig();
        // Headless, the upload is held to about two seconds so that its bar shows in a picture.
        if (!window && o.share) config.maxBytesPerSecond = std::max<std::int64_t>(64 << 10, static_cast<std::int64_t>(fs::file_size(clip, sizeError) / 2));
        store->setUploadConfig(config);
        // The two strings mean different things: error explains why there is no recording and ends
        // the run, while problem says that stored edits could not be used and the run goes on
        // without them.
        s.recording = store->recordingForClip(clip, &error, &problem);
    }
    // Reached for a failed store, a failed copy and a failed recording alike, so one exit serves
    // all three.
    if (!s.recording) {
        std::fprintf(stderr, "hovrex-demo: %s\n", error.c_str());
        host::uninstall();
        return 2;
    }
    if (!problem.empty()) std::fprintf(stderr, "hovrex-demo: the stored edits could not be used (%s); starting fresh\n", problem.c_str());
    s.host->setCurrentRecording(s.recording);
    std::fprintf(stderr, "hovrex-demo: recording %s; uploads go to %s%s\n", s.recording->path().c_str(),
                 network->endpoint().c_str(), network->embedded() ? " (the embedded server)" : "");
    const bool editable = s.recording->editable();
    if (!editable)
        std::fprintf(stderr, "hovrex-demo: %s was uploaded and can no longer be edited; showing the share screen only\n",
                     s.recording->path().c_str());

    // The game underneath, paused on its first picture.
    s.game = ui::Window::initWithFrame({0, 0, fe.screenSize().width, fe.screenSize().height});
    s.game->setRootViewController(std::make_shared<ui::ViewController>());
    s.scene = std::make_unique<GameScene>(fe.screenSize().width, fe.screenSize().height);
    s.scene->layoutAt(0);
    s.scene->view()->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    s.game->rootViewController()->view()->addSubview(s.scene->view());
    s.game->makeKeyAndVisible();

    if (editable) HovrexEdit::editRecording(s.recording, [&s](int code) { s.result = code; });
    else s.result = 1;
    const bool withShare = o.share;

    int exitCode = 0;
    std::size_t shots = 0;
    if (window) {
        std::fprintf(stderr,
                     "hovrex-demo: the editor is open; Space plays, Left/Right move a second, Return is OK, "
                     "Escape is back, F2 rotates\n");
        bool sharing = false;
        window->setQuitHandler([&] { loop.stop(); });
        // Looks ten times a second for a change in the Session, so the share screen opens from the
        // loop and not inside the editor's own callback. sharing lets the first branch run just
        // once; after that only shareClosed matters.
        auto watch = fnd::Timer::scheduledTimer(0.1, true, [&](fnd::Timer&) {
            if (s.result >= 0 && !sharing) {
                sharing = true;
                // Back means the user left: no share screen after it.
                if (withShare && s.result == 0) openShare(s, "My best run");
                else loop.stop();
            } else if (sharing && s.shareClosed) {
                loop.stop();
            }
        });
        window->start();
        loop.run();
        // The timer's handler refers to locals of this block, so it is stopped before they go.
        watch->invalidate();
        window->stop();
    } else {
        const std::string dir = o.outputDir;
        std::error_code ec;
        fs::create_directories(dir, ec);
        removeOldShots(dir);
        // Tells the runner whether a player still waits for its decoding queue, which real time
        // governs and the manual clock does not. The handler keeps its own reference to the host.
        ScriptRunner runner(fe, dir, [h = s.host] { return h->playersBusy(); });
        if (o.accessibilityTree) runner.setAccessibilityTreeOutput(stdout);
        // The carriage return rewrites one line with each report; a negative number closes that
        // line.
        runner.setSlowWorkHandler([](double seconds) {
            if (seconds < 0) std::fprintf(stderr, "\n");
            else std::fprintf(stderr, "\rhovrex-demo: waiting for the clip to decode (%.0f s)", seconds);
        });
        // Parses and plays one piece of script. A failure sets the exit code here, so it counts
        // even where a caller ignores the result, and the false return stops an && chain.
        auto runText = [&](const std::string& text) {
            std::string why;
            auto parsed = Script::parse(text, &why);
            if (!parsed || !runner.run(*parsed, &why)) {
                std::fprintf(stderr, "hovrex-demo: script: %s\n", why.c_str());
                exitCode = 1;
                return false;
            }
            return true;
        };
        if (userScript) {
            if (!runner.run(*userScript, &error)) {
                std::fprintf(stderr, "hovrex-demo: %s: %s\n", o.script.c_str(), error.c_str());
                exitCode = 1;
            }
        } else {
            // Lets the loop run so that the editor can appear before it is looked for.
            runner.wait(0.2);
            auto editor = findEditor();
            // Trim, a voice commentary in landscape, then a face commentary in portrait
            // (it takes the voice's place), then OK.
            auto commentary = [&](HXECommentType type, const char* name) {
                std::string why;
                if (CommentaryTour::walk(*editor, type, name, runText, &why)) return true;
                std::fprintf(stderr, "hovrex-demo: %s\n", why.c_str());
                exitCode = 1;
                return false;
            };
            // The order matters: editor is tested before it is dereferenced, and each script is
            // built only when its turn comes. okScript therefore reads where the OK button is
            // after the rotation and both commentaries, not where it was at the start. The first
            // failure skips the rest.
            const bool edited = editable && editor && runText(editorScript(*editor)) &&
                                commentary(HXECommentTypeAudio, "voice") && runText("rotate\nwait 1.5\nscreenshot portrait\n") &&
                                commentary(HXECommentTypeVideo, "face") && runText(okScript(*editor));
            if (editable && !editor) {
                std::fprintf(stderr, "hovrex-demo: the editor did not open\n");
                exitCode = 1;
            } else if (edited || !editable) {
                // Gives up this reference, so it does not keep the closed editor alive during the
                // wait.
                editor.reset();
                runner.wait(0.5);
#if defined(HOVREX_SIM_HAS_CLOUD)
                if (withShare && s.result == 0) {
                    auto& container = *HXCMainContainer::sharedMainContainer();
                    bool made = true;
                    // Shows the share screen once in each orientation, with a rotation between the
                    // two passes. A failed export ends the loop through made.
                    for (int layout = 0; layout < 2 && made; ++layout) {
                        openShare(s, "My best run");
                        runner.wait(1.5);
                        // The edited clip is being made; its size shows once it is there. A
                        // failed export ends the run at once, with its reason.
                        auto& rec = *s.recording;
                        // The wait ends when there is no trim to apply, when the edited clip has a
                        // path of its own, or when the export has stopped with a reason. The last
                        // argument bounds it, and running into that bound is not itself treated as
                        // a failure: only exportFailure decides.
                        loop.runUntil([&] { return !rec.hasTrim() || rec.editedClipPath() != rec.path() || (!rec.isExporting() && !rec.exportFailure().empty()); }, 120);
                        if (!rec.exportFailure().empty()) {
                            std::fprintf(stderr, "hovrex-demo: share: the edited clip could not be made: %s\n", rec.exportFailure().c_str());
                            exitCode = 1;
                            made = false;
                        }
                        runner.settle();
                        runText(fe.isPortrait() ? "screenshot share-portrait\n" : "screenshot share-landscape\n");
                        container.hide();
                        runner.wait(0.5);
                        if (layout == 0) runText("rotate\nwait 0.5\n");
                    }
                    // Then, in landscape, the upload, the profile and the share sheet.
                    if (made) {
                        if (fe.isPortrait()) runText("rotate\nwait 0.5\n");
                        // Each pass above hid its share screen, so the tour needs a new one.
                        openShare(s, "My best run");
                        runner.wait(1.5);
                        std::string why;
                        if (!ShareTour::walk(*s.recording, *network->social(), runText, &why)) {
                            std::fprintf(stderr, "hovrex-demo: share: %s\n", why.c_str());
                            exitCode = 1;
                        }
                        container.hide();
                        runner.wait(0.5);
                    }
                }
#endif
            }
        }
        runner.settle();
        shots = runner.screenshots().size();
    }

    // Filled in while the recording is still held; the teardown below lets it go.
    DemoSummary summary;
    summary.result = s.result;
    summary.trimmed = s.recording->hasTrim();
    summary.saved = s.recording->lastSaveError().empty();
    summary.trimStart = s.recording->trimStart();
    summary.trimEnd = s.recording->trimEnd();
    summary.duration = s.recording->duration();
    summary.commentary = s.recording->commentType() == HXECommentTypeAudio   ? "voice"
                         : s.recording->commentType() == HXECommentTypeVideo ? "face"
                                                                             : "";
    // A path equal to the recording's own means that no separate edited clip exists, so the
    // summary names none.
    if (const std::string edited = s.recording->editedClipPath(); s.result == 0 && edited != s.recording->path()) {
        summary.edited = edited;
        if (auto file = av::MediaFile::open(edited)) summary.editedDuration = file->duration().seconds();
    }
    summary.headless = !window;
    summary.screenshots = shots;
    summary.outputDir = o.outputDir;
    std::printf("%s\n", summary.line().c_str());
    // Still negative when the editor never reported back, for example because the window was
    // closed while it was open.
    if (s.result < 0 && exitCode == 0) exitCode = 1;
    if (const auto& page = s.recording->uploadInfo()->videoPageURL(); page && s.recording->uploadInfo()->state() == UploadState::Uploaded)
        std::printf("hovrex-demo: uploaded; its page is %s%s\n", page->c_str(), network->pageNote().c_str());
    // The trim above is the recording's; say so when the disk does not have it.
    if (const std::string& unsaved = s.recording->lastSaveError(); !unsaved.empty()) {
        std::printf("hovrex-demo: the edit was not stored: %s\n", unsaved.c_str());
        // An earlier failure keeps its code 1; 3 appears only when nothing else went wrong.
        if (exitCode == 0) exitCode = 3;
    }

    // Let what is on screen go before the host does.
    for (const auto& w : ui::Application::sharedApplication().windows()) w->setHidden(true);
    s.game.reset();
    window.reset();
    s.recording.reset();  // stops an upload still running
    // Goes after the recording, because an upload still running would be talking to this server.
    network.reset();
    // Runs what the releases above may have queued while the host is still installed to answer it.
    loop.runPending();
    // The audio session is shared and outlives this call, so its hold on the sound device has to
    // be dropped by hand.
    av::AudioSession::sharedInstance().setOutput(nullptr);
    host::uninstall();
    return exitCode;
}

}  // namespace sim
