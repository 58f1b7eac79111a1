// Recording the game on the reference host, in real time: the live game in an SDL window under
// Xvfb at its pixel size (1136 x 640, 60 pictures a second) with its sound, recorded by the host
// (startRecording / stopRecording), against the tool a user would pick instead, ffmpeg's x11grab
// recording the same window with the same x264 preset, tune, CRF and key-picture interval and
// an AAC track of the same rate. Every run is a fresh process pinned to the same cores; the
// game alone in its window is measured too, so that each recorder's CPU is what it adds.
//   bench_record_game [seconds]     (default 60)
#include "bench/BenchProcess.h"
#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/HXERecording.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MediaFile.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/capture/GameCapture.h"
#include "programs/demo/FrontEnd.h"
#include "programs/demo/WindowFrontEnd.h"
#include "programs/demo/game/LiveGame.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/store/RecordingStore.h"

#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Mode { GameOnly = 0, Recorded = 1 };

struct Result {
    long long captured = 0, dropped = 0, encoded = 0, ticks = 0;
    double fileSeconds = 0, spanSeconds = 0, captureMsPerPicture = 0, mainCpu = 0;
    bool ok = false;
};

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The game in its window for `seconds`, recorded by the host or not.
int child(Mode mode, const std::string& dir, double seconds, int fd) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    fnd::Bundle::setMainBundlePath(HOVREX_BUILD_RESOURCES);
    sdk::FrontEnd fe;
    fe.setUpScreen();
    std::string why;
    auto window = sdk::WindowFrontEnd::open(fe, "Hovrex game", &why);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    auto sound = sdk::SoundDevice::openOnRunLoop();
    auto host = std::make_shared<sdk::DefaultHost>(HOVREX_BUILD_RESOURCES, nullptr);
    host::install(host);
    host->setRecordingStore(sdk::RecordingStore::initWithDirectory(dir));
    const ui::Size size = fe.screenSize();
    auto gameWindow = ui::Window::initWithFrame({0, 0, size.width, size.height});
    gameWindow->setRootViewController(std::make_shared<ui::ViewController>());
    auto game = sdk::LiveGame::create(size.width, size.height, sound);
    gameWindow->rootViewController()->view()->addSubview(game->view());
    gameWindow->makeKeyAndVisible();
    host->setGameWindow(gameWindow);
    host->setGameSound(sound);
    // As the demo wires it: the screen's frame draws the game window once for both.
    fe.setBaseWindow(gameWindow, [&](std::shared_ptr<const gfx::Bitmap> pixels) {
        host->takeGameWindowPicture(std::move(pixels), loop.now());
    });
    host->setGameWindowPicturesFromScreen(true);
    game->start();
    auto jumps = fnd::Timer::scheduledTimer(1.5, true, [&](fnd::Timer&) { game->jump(); });
    window->start();
    Result r;
    const double cpu0 = threadCpu(), t0 = loop.now();
    if (mode == Mode::Recorded && !Hovrex::startRecording()) return 1;
    long long ticks = 0;
    auto counter = fnd::Timer::scheduledTimer(1.0 / 60, true, [&](fnd::Timer&) { ++ticks; });
    auto end = fnd::Timer::scheduledTimer(seconds, false, [&](fnd::Timer&) { loop.stop(); });
    loop.run();
    r.spanSeconds = loop.now() - t0;
    r.mainCpu = threadCpu() - cpu0;
    r.ticks = ticks;
    if (auto* capture = host->gameCapture()) {
        r.captureMsPerPicture = capture->windowPictures() ? 1e3 * capture->captureSeconds() / capture->windowPictures() : 0;
        const auto c = capture->recorder().counts();
        r.captured = c.captured;
        r.dropped = c.dropped;
    }
    bool done = mode == Mode::GameOnly;
    std::shared_ptr<HXERecording> made;
    if (!done) Hovrex::stopRecording([&](std::shared_ptr<HXERecording> rec, const std::string&) {
        made = std::move(rec);
        done = true;
    });
    loop.runUntil([&] { return done; }, 120);
    window->stop();
    if (made) {
        if (auto file = av::MediaFile::open(made->path())) r.fileSeconds = file->duration().seconds();
        r.encoded = r.captured - r.dropped;
    }
    r.ok = done && (mode == Mode::GameOnly || made);
    made.reset();
    fe.setBaseWindow(nullptr, {});
    gameWindow->setHidden(true);
    game->stop();
    host::uninstall();
    return write(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

long long countPictures(const std::string& file) {
    const std::string cmd = "ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    long long n = 0;
    if (p && std::fscanf(p, "%lld", &n) != 1) n = 0;
    if (p) pclose(p);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child")
        return child(static_cast<Mode>(std::atoi(argv[2])), argv[3], std::atof(argv[4]), std::atoi(argv[5]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const fs::path dir = fs::temp_directory_path() / ("hovrex-bench-game-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Every process of the comparison (ours, the game alone, ffmpeg) runs on the cores this
    // one was given: the children inherit them, ffmpeg gets taskset with the same list.
    int cores = 0;
    const std::string pin = bench::pinnedCores(&cores);
    // A display of exactly the window's size: the window lies at 0,0, where x11grab reads it.
    // Xvfb picks a free display itself and writes its number on the pipe (-displayfd): a number
    // guessed here could be another job's display.
    pid_t xvfb = 0;
    std::string display;
    {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        std::vector<std::string> a{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1136x640x24",
                                   "-nolisten", "tcp"};
        std::vector<char*> args;
        for (auto& s : a) args.push_back(s.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        const int rc = posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            std::printf("*** FAILED: no Xvfb: the comparison needs it ***\n");
            return 2;
        }
        // Xvfb writes the number once it accepts connections; its end closes the pipe.
        char ch;
        std::string number;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            std::printf("*** FAILED: Xvfb gave no display ***\n");
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
            return 2;
        }
        display = ":" + number;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    std::printf("Recording the game, %.0f s a run at 1136 x 640, 60 pictures a second, real clock; on %d cores (%s), "
                "display %s\n", seconds, cores, pin.c_str(), display.c_str());
    auto runGame = [&](Mode mode, Result* r, bench::Run* run) {
        return bench::runChild(argv[0], {"--child", std::to_string(static_cast<int>(mode)), dir.string(), std::to_string(seconds)}, r, run);
    };
    Result alone, ours;
    bench::Run aloneRun, oursRun;
    const bool okAlone = runGame(Mode::GameOnly, &alone, &aloneRun);
    const bool okOurs = runGame(Mode::Recorded, &ours, &oursRun);
    // The peer: the game alone in its window again, with ffmpeg grabbing it at the same time.
    const std::string peerFile = (dir / "x11grab.mp4").string();
    const std::string secs = std::to_string(seconds);
    Result peerGame;
    bench::Run peerGameRun, peerRun;
    const pid_t peerGamePid = fork();
    if (peerGamePid == 0) {
        bench::Run r;
        _exit(runGame(Mode::GameOnly, &peerGame, &r) ? 0 : 1);
    }
    usleep(1500000);  // the window is up before the grab starts
    peerRun = bench::spawn(bench::pinned(pin, {"ffmpeg", "-y", "-v", "error", "-f", "x11grab", "-draw_mouse", "0",
                                               "-framerate", "60", "-video_size", "1136x640", "-i", display + "+0,0",
                                               "-f", "lavfi", "-i", "sine=f=440:r=48000", "-t", secs, "-c:v", "libx264",
                                               "-preset", "veryfast", "-tune", "zerolatency", "-crf", "23", "-g", "60",
                                               "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a", "128k",
                                               peerFile}));
    int status = 0;
    waitpid(peerGamePid, &status, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, &status, 0);

    const double expected = seconds * 60;
    const long long peerPictures = countPictures(peerFile);
    const double oursCpu = (oursRun.cpu - aloneRun.cpu) / seconds;
    const double peerCpu = peerRun.cpu / seconds;
    std::printf("\n%-34s %9s %9s %9s %10s %12s %10s\n", "run", "pictures", "dropped", "file s", "drift ms", "CPU s per s", "peak MB");
    std::printf("%-34s %9s %9s %9s %10s %12.3f %10.1f\n", "game alone (window)", "-", "-", "-", "-", aloneRun.cpu / seconds,
                aloneRun.peakKb / 1024.0);
    std::printf("%-34s %9lld %9lld %9.3f %10.1f %12.3f %10.1f\n", "game + host recording (added)", ours.encoded, ours.dropped,
                ours.fileSeconds, 1e3 * (ours.fileSeconds - ours.spanSeconds), oursCpu, oursRun.peakKb / 1024.0);
    std::printf("%-34s %9lld %9lld %9s %10s %12.3f %10.1f\n", "ffmpeg -f x11grab (its process)", peerPictures,
                std::max(0LL, static_cast<long long>(expected) - peerPictures), "-", "-", peerCpu, peerRun.peakKb / 1024.0);
    // What recording adds to the main thread per display tick, against the game alone.
    const double mainMs = 1e3 * (ours.mainCpu / std::max(1LL, ours.ticks) - alone.mainCpu / std::max(1LL, alone.ticks));
    const double encoderCores = (oursRun.cpu - ours.mainCpu - (aloneRun.cpu - alone.mainCpu)) / seconds;
    std::printf("\nmain-thread CPU added by recording: %.2f ms a display tick (the capture's own part: %.3f ms a picture); "
                "encoder threads: %.2f cores\n",
                mainMs, ours.captureMsPerPicture, encoderCores);
    std::printf("display ticks in %.1f s: %lld of %.0f; pictures handed to the recorder: %lld\n", ours.spanSeconds, ours.ticks,
                expected, ours.captured);
    const double ratio = peerCpu > 0 ? oursCpu / peerCpu : 0;
    std::printf("CPU per recorded second, ours / x11grab: %.2fx\n", ratio);
    std::printf("machine load average: %.1f\n\n", bench::loadAverage());
    // A run that recorded nothing, or a peer that grabbed nothing, measured nothing: each goal
    // that leans on it is an error, not a pass.
    bench::Goals goals("record game");
    const bool oursMeasured = okAlone && okOurs && ours.encoded > 0 && ours.ticks > 0 && alone.ticks > 0;
    const bool peerMeasured = peerRun.ok && peerPictures > 0 && peerCpu > 0;
    const bool cpuMeasured = oursMeasured && oursCpu > 0;
    goals.check("0 dropped pictures", oursMeasured, ours.dropped == 0);
    goals.check("file length within one frame of the recording span", oursMeasured,
                std::abs(ours.fileSeconds - ours.spanSeconds) <= 1.0 / 60);
    goals.check("main-thread cost of capture <= 1 ms a frame", oursMeasured, mainMs <= 1.0);
    goals.check("encoder <= 1 core", cpuMeasured, encoderCores > 0 && encoderCores <= 1.0);
    goals.check("CPU per recorded second <= 0.7x x11grab", cpuMeasured && peerMeasured, ratio > 0 && ratio <= 0.7);
    goals.check("drops no more pictures than x11grab", oursMeasured && peerMeasured,
                ours.dropped <= std::max(0LL, static_cast<long long>(expected) - peerPictures));
    fs::remove_all(dir);
    return goals.finish();
}
