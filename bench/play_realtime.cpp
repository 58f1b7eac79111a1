// Real-time playback of the reference player, headless, against the run loop's real clock with a
// 60 Hz render of its window (568 x 320 points at scale 2): for each clip, frames shown, dropped
// (never on screen) and late (on screen more than a tick after they were due), the picture's
// distance from the clock at the end (drift), and the CPU used. Each clip plays in a fresh
// process (cold caches of its own), whose CPU and peak memory come from the kernel (wait4).
// Clips are made by the build (bench_clips), next to this program.
//   bench_play_realtime [seconds]     (default 60)
#include "bench/BenchProcess.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/media/VideoGravity.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sim/media/VideoPlayer.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    int shown = 0, dropped = 0, late = 0, expected = 0;
    double drift = 0, played = 0;
    bool ok = false;
};

// The child: plays `path` for `seconds` and writes its figures to `fd`.
int child(const std::string& path, double seconds, double fps, int fd) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    auto player = sim::VideoPlayer::create({0, 0, 568, 320});
    player->setGravity(av::AVLayerVideoGravityResizeAspect);
    window->addSubview(player);
    window->makeKeyAndVisible();
    player->setUrl(fnd::Url::fileURLWithPath(path));
    if (!loop.runUntil([&] { return player->isReady(); }, 30)) return 1;
    gfx::Renderer renderer(2.0);
    Result r;
    double startedAt = -1;
    player->play();
    auto link = fnd::DisplayLink::create([&](fnd::DisplayLink&) {
        (void)renderer.renderWindow(*window);
        if (startedAt < 0) startedAt = loop.now();
        if (loop.now() - startedAt >= seconds || player->state() != QMVVideoPlayerStatePlaying) {
            r.played = player->currentTime();
            r.drift = r.played - player->shownFrameTime();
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
    r.expected = static_cast<int>(std::floor(r.played * fps + 1e-6));
    r.ok = true;
    player->dispose();
    (void)!write(fd, &r, sizeof r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child")
        return child(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("Real-time playback, %.0f s per clip, real clock, 60 Hz render of a 568x320 @2x window; "
                "%ld cores; each clip in a fresh process\n",
                seconds, cores);
    std::printf("goals: >= 99%% of frames on time, |drift| <= one frame, <= 2 cores for 1080p60\n\n");
    std::printf("%-36s %7s %7s %7s %7s %8s %9s %6s %8s  %s\n", "clip", "frames", "shown", "ontime", "dropped",
                "late", "drift ms", "cores", "peak MB", "verdict");
    bool allMet = true;
    for (const Clip& c : kClips) {
        const std::string path = bench::selfDir() + "/clips/" + c.name;
        if (access(path.c_str(), R_OK) != 0) {
            std::printf("%-36s missing (%s): build the bench_clips target\n", c.label, path.c_str());
            allMet = false;
            continue;
        }
        Result r;
        bench::Run run;
        if (!bench::runChild(argv[0], {"--child", path, std::to_string(seconds), std::to_string(c.fps)}, &r, &run) ||
            !r.ok) {
            std::printf("%-36s FAILED to play\n", c.label);
            allMet = false;
            continue;
        }
        const double used = run.cpu / run.seconds;
        const int onTime = r.shown - r.late;
        const double share = r.expected > 0 ? 100.0 * onTime / r.expected : 0;
        const bool timeOk = share >= 99.0;
        const bool driftOk = std::fabs(r.drift) <= 1.0 / c.fps + 1e-6;
        const bool coresOk = !c.twoCoreGoal || used <= 2.0;
        std::string verdict;
        if (!timeOk) verdict += "SHORT: on time below 99%; ";
        if (!driftOk) verdict += "SHORT: drift over one frame; ";
        if (!coresOk) verdict += "SHORT: over 2 cores; ";
        if (verdict.empty()) verdict = "met";
        allMet = allMet && verdict == "met";
        std::printf("%-36s %7d %7d %6.1f%% %7d %8d %9.1f %6.2f %8.1f  %s\n", c.label, r.expected, r.shown, share,
                    r.dropped, r.late, r.drift * 1000, used, run.peakKb / 1024.0, verdict.c_str());
    }
    std::printf("\n%s\n", allMet ? "all playback goals met on every clip" : "playback goals NOT all met (see SHORT above)");
    return 0;
}
