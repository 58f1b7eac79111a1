// Real-time playback of the reference player, headless, against the run loop's real clock with a
// 60 Hz render of its window (568 x 320 points at scale 2), with the editor's thumbnail strip
// extracted beside it from the same start, as the editor does: for each clip, frames shown,
// dropped (never on screen) and late (on screen more than a tick after they were due), the
// picture's distance from the wall clock at the end (drift: the time of the picture on show
// against the steady clock's time since play began), and the CPU used. Its peer is FFmpeg's own
// decode of the same seconds of the clip at the player's decoder thread count (the ffmpeg command
// line, -threads N, to a null output): the floor of decoding memory. Every run is a fresh process
// pinned with taskset to the same cores, 5 runs each, medians; CPU and peak memory (whole
// process) come from the kernel (wait4). Clips are made by the build (bench_clips).
//   bench_play_realtime [seconds] [--reps=N]     (default: each clip to its end, 5 runs; 0 runs:
//   only the part held to one core)
#include "bench/BenchProcess.h"
#include "editor/HXEVideoEditorViewController.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/media/VideoGravity.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/player/VideoPlayer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Clip {
    const char* name;
    const char* label;
    double fps;
    bool twoCoreGoal;
};
const Clip kClips[] = {
    {"play_1080p60.mp4", "1920x1080 60 fps H.264", 60, true},
    {"play_2160p30.mp4", "3840x2160 30 fps H.264", 30, false},
};

struct Result {
    int shown = 0, dropped = 0, late = 0, expected = 0, skipped = 0;
    double drift = 0, played = 0;
    int shownSqueezed = 0;  // shown while held to one core
    double squeezed = 0;    // seconds held to one core
    bool ok = false;
};

// Sets the cores of every thread of this process (sched_setaffinity binds one thread only).
void pinAllThreads(const cpu_set_t& set) {
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task"))
        sched_setaffinity(std::atoi(t.path().filename().c_str()), sizeof set, &set);
}

// The child: plays `path` for `seconds` and writes its figures to `fd`. With `squeeze` > 0
// it plays its first `squeeze` seconds on one of its cores (every thread it starts inherits
// that), then on all of them again.
int child(const std::string& path, double seconds, double fps, double squeeze, int fd) {
    cpu_set_t given, one;
    CPU_ZERO(&given);
    CPU_ZERO(&one);
    sched_getaffinity(0, sizeof given, &given);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &given)) {
            CPU_SET(c, &one);
            break;
        }
    if (squeeze > 0) pinAllThreads(one);
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    // The strip, as the editor starts it beside its player.
    std::thread strip([path] { (void)HXEVideoEditorViewController::getThumbnails(path); });
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    auto player = sdk::VideoPlayer::create({0, 0, 568, 320});
    player->setGravity(av::AVLayerVideoGravityResizeAspect);
    window->addSubview(player);
    window->makeKeyAndVisible();
    player->setUrl(fnd::Url::fileURLWithPath(path));
    if (!loop.runUntil([&] { return player->isReady(); }, 30)) return 1;
    gfx::Renderer renderer(2.0);
    if (seconds <= 0) seconds = player->duration() - 0.25;
    Result r;
    double startedAt = -1;
    const auto wallStart = std::chrono::steady_clock::now();
    player->play();
    bool squeezing = squeeze > 0;
    auto link = fnd::DisplayLink::create([&](fnd::DisplayLink&) {
        (void)renderer.renderWindow(*window);
        if (startedAt < 0) startedAt = loop.now();
        if (squeezing && loop.now() - startedAt >= squeeze) {
            squeezing = false;
            r.shownSqueezed = player->stats().shown;
            r.squeezed = loop.now() - startedAt;
            pinAllThreads(given);
        }
        if (loop.now() - startedAt >= seconds || player->state() != QMVVideoPlayerStatePlaying) {
            r.played = player->currentTime();
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            r.drift = std::min(wall, player->duration()) - player->shownFrameTime();
            loop.stop();
        }
    });
    link->addToRunLoop();
    loop.run();
    link->invalidate();
    const auto& s = player->stats();
    r.shown = s.shown;
    r.dropped = s.dropped;
    r.late = s.late;
    r.skipped = s.skipped;
    r.expected = static_cast<int>(std::floor(r.played * fps + 1e-6));
    r.ok = true;
    player->dispose();
    strip.join();
    (void)!write(fd, &r, sizeof r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--child")
        return child(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atoi(argv[6]));
    double seconds = 0;  // 0: to the clip's end (a quarter second before it, still playing)
    int reps = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0) reps = std::max(0, std::atoi(a.c_str() + 7));  // 0: the one-core part only
        else seconds = std::atof(a.c_str());
    }
    // Run where this process was put: the children (fork and exec) inherit its cores; the peer
    // gets taskset with the same list.
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    const int threads = std::min(sdk::VideoDecoder::kMaxThreads, fnd::ProcessInfo::activeProcessorCount());
    const std::string span = seconds > 0 ? std::to_string(static_cast<int>(seconds)) + " s of each clip" : "each clip to its end";
    std::printf("Real-time playback, %s, real clock, 60 Hz render of a 568x320 @2x window, the thumbnail strip "
                "extracted beside it; every run a fresh process pinned to cores %s (%d); median of %d runs\n",
                span.c_str(), cores.c_str(), ncores, reps);
    std::printf("peer: ffmpeg -threads %d decoding the same span to a null output (pinned alike)\n", threads);
    std::printf("goals: >= 99%% of frames on time, |drift| against the wall clock <= one frame, <= 2 cores for "
                "1080p60, peak <= 1.3x the peer's\n\n");
    std::printf("%-26s %7s %7s %7s %7s %6s %9s %6s %8s %8s %6s  %s\n", "clip", "frames", "shown", "ontime", "dropped",
                "late", "drift ms", "cores", "peak MB", "peer MB", "x peer", "verdict");
    bool allMet = true;
    for (const Clip& c : kClips) {
        if (reps == 0) break;
        const std::string path = bench::selfDir() + "/clips/" + c.name;
        if (access(path.c_str(), R_OK) != 0) {
            std::printf("%-26s missing (%s): build the bench_clips target  *** SHORT ***\n", c.label, path.c_str());
            allMet = false;
            continue;
        }
        std::vector<Result> results;
        std::vector<bench::Run> runs, peers;
        bool ok = true;
        for (int i = 0; i < reps; ++i) {
            Result r;
            bench::Run run;
            // A run that showed nothing measured nothing.
            ok = bench::runChild(argv[0], {"--child", path, std::to_string(seconds), std::to_string(c.fps), "0"}, &r, &run) &&
                 r.ok && r.shown > 0 && ok;
            results.push_back(r);
            runs.push_back(run);
            char t[32];
            std::snprintf(t, sizeof t, "%.3f", seconds > 0 ? seconds : 1e6);
            peers.push_back(bench::spawn(bench::pinned(cores, {"ffmpeg", "-nostdin", "-v", "error", "-threads",
                                                               std::to_string(threads), "-t", t, "-i", path, "-an",
                                                               "-f", "null", "-"})));
        }
        if (!ok) {
            std::printf("%-26s FAILED to play  *** SHORT ***\n", c.label);
            allMet = false;
            continue;
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::vector<double> share, drift, used, shown, dropped, late, expected;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const Result& r = results[i];
            share.push_back(r.expected > 0 ? 100.0 * (r.shown - r.late) / r.expected : 0);
            drift.push_back(std::fabs(r.drift));
            used.push_back(runs[i].cpu / runs[i].seconds);
            shown.push_back(r.shown);
            dropped.push_back(r.dropped);
            late.push_back(r.late);
            expected.push_back(r.expected);
        }
        const bench::Stats mine = bench::summarise(runs), peer = bench::summarise(peers);
        const double onTime = median(share), d = median(drift), cpu = median(used);
        const double memory = static_cast<double>(mine.peakKb) / std::max(1L, peer.peakKb);
        std::string verdict;
        if (onTime < 99.0) verdict += "SHORT: on time below 99%; ";
        if (d > 1.0 / c.fps + 1e-6) verdict += "SHORT: drift over one frame; ";
        if (c.twoCoreGoal && cpu > 2.0) verdict += "SHORT: over 2 cores; ";
        if (!peer.ok || memory > 1.3) verdict += "SHORT: peak over 1.3x the peer's; ";
        if (verdict.empty()) verdict = "met";
        else verdict = "*** " + verdict + "***";
        allMet = allMet && verdict == "met";
        std::printf("%-26s %7.0f %7.0f %6.1f%% %7.0f %6.0f %9.1f %6.2f %8.1f %8.1f %6.2f  %s\n", c.label,
                    median(expected), median(shown), onTime, median(dropped), median(late), d * 1000, cpu,
                    mine.peakKb / 1024.0, peer.peakKb / 1024.0, memory, verdict.c_str());
    }
    // Decoding that cannot keep up: the first kSqueeze seconds on one core, then all again.
    constexpr double kSqueeze = 20, kFree = 10;
    std::printf("\nheld to one core (the first of %s) for %.0f s, then on all %d again for %.0f s; goals: >= 2 pictures a "
                "second while held (4K30), |drift| <= one frame at the end\n", cores.c_str(), kSqueeze, ncores, kFree);
    std::printf("%-26s %9s %9s %9s %9s %9s  %s\n", "clip", "held s", "shown", "per s", "skipped", "drift ms", "verdict");
    for (const Clip& c : kClips) {
        const std::string path = bench::selfDir() + "/clips/" + c.name;
        Result r;
        bench::Run run;
        const bool ok = access(path.c_str(), R_OK) == 0 &&
                        bench::runChild(argv[0], {"--child", path, std::to_string(kSqueeze + kFree), std::to_string(c.fps),
                                                  std::to_string(kSqueeze)}, &r, &run) &&
                        r.ok && r.squeezed > 0 && r.shown > 0;
        if (!ok) {
            std::printf("%-26s *** FAILED: nothing measured ***\n", c.label);
            allMet = false;
            continue;
        }
        const double rate = r.shownSqueezed / r.squeezed;
        std::string verdict;
        if (!c.twoCoreGoal && rate < 2) verdict += "SHORT: under 2 pictures a second; ";
        if (std::fabs(r.drift) > 1.0 / c.fps + 1e-6) verdict += "SHORT: drift over one frame once free; ";
        verdict = verdict.empty() ? "met" : "*** " + verdict + "***";
        allMet = allMet && verdict == "met";
        std::printf("%-26s %9.1f %9d %9.1f %9d %9.1f  %s\n", c.label, r.squeezed, r.shownSqueezed, rate, r.skipped,
                    r.drift * 1000, verdict.c_str());
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("\nmachine load average during the run: %.1f\n", load[0]);
    std::printf("%s\n", allMet ? "playback: all goals met on every clip" : "playback: *** SHORT *** of a goal on some clip");
    return allMet ? 0 : 1;
}
