// Recording the game on the reference host, in real time: the live game in an SDL window under
// Xvfb at its pixel size (1136 x 640, 60 pictures a second) with its sound played through a
// sound server (PulseAudio, a null sink), recorded by the host (startRecording / stopRecording)
// from the window's pictures and the sound device's mix, against the tool a user would pick
// instead: ffmpeg's x11grab recording the same window with the same x264 preset, tune, CRF,
// key-picture interval and threads, and the same sound from the sound server's monitor, AAC at
// the same rate. Each run starts its own Xvfb (its display taken with -displayfd) and its own
// sound server, every process pinned to the same cores, and counts the CPU of every process it
// needs (the game, Xvfb, the sound server, ffmpeg); the game alone in its window is run the same
// way, so that each recorder's CPU is what it adds, divided by the pictures it recorded.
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
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The number travels as text on the child's command line: runGame writes it with to_string and
// main reads it back with atoi, so both ends depend on these values.
enum class Mode { GameOnly = 0, Recorded = 1 };

struct Result {
    long long captured = 0, dropped = 0, encoded = 0, ticks = 0, windowPictures = 0;
    double fileSeconds = 0, spanSeconds = 0, captureCpu = 0, mainCpu = 0;
    bool ok = false, realDevice = false;
    char clip[512] = {};
};

// CPU time of the calling thread alone. child() reads it twice on its main thread, so the
// difference leaves out what other threads burn, and main() relies on that split.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The game in its window for `seconds`, its sound on the sound server, recorded by the host or not.
int child(Mode mode, const std::string& dir, double seconds, int fd) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    fnd::Bundle::setMainBundlePath(HOVREX_BUILD_RESOURCES);
    demo::FrontEnd fe;
    fe.setUpScreen();
    std::string why;
    auto window = demo::WindowFrontEnd::open(fe, "Hovrex game", &why);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", why.c_str());
        return 1;
    }
    Result r;
    auto sound = sdk::SoundDevice::open();
    r.realDevice = sound != nullptr;
    if (!sound) sound = sdk::SoundDevice::openOnRunLoop();
    auto host = std::make_shared<sdk::DefaultHost>(HOVREX_BUILD_RESOURCES, nullptr);
    host::install(host);
    host->setRecordingStore(sdk::RecordingStore::initWithDirectory(dir));
    const ui::Size size = fe.screenSize();
    auto gameWindow = ui::Window::initWithFrame({0, 0, size.width, size.height});
    gameWindow->setRootViewController(std::make_shared<ui::ViewController>());
    auto game = demo::LiveGame::create(size.width, size.height, sound);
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
        r.captureCpu = capture->captureSeconds();
        r.windowPictures = capture->windowPictures();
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
        std::snprintf(r.clip, sizeof r.clip, "%s", made->path().c_str());
    }
    r.ok = done && (mode == Mode::GameOnly || made);
    made.reset();
    fe.setBaseWindow(nullptr, {});
    gameWindow->setHidden(true);
    game->stop();
    host::uninstall();
    return write(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

// One line of a command's output (the first), or empty.
std::string firstLine(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

long long countPictures(const std::string& file) {
    return std::atoll(firstLine("ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets "
                                "-of csv=p=0 '" + file + "'").c_str());
}

// Pictures that differ from the one before (ffmpeg's mpdecimate leaves out near repeats): a grab
// of a screen that has not changed since the last grab records a repeat, which costs x264 little.
long long countDistinct(const std::string& file) {
    return std::atoll(firstLine("ffmpeg -nostdin -v info -i '" + file + "' -an -vf mpdecimate,showinfo -f null - 2>&1 "
                                "| grep -c ' n:'").c_str());
}

// Lines `ffmpeg -i clip -f null -` prints at warning level or above.
int decodeWarnings(const std::string& file) {
    return std::atoi(firstLine("ffmpeg -nostdin -v warning -i '" + file + "' -f null - 2>&1 | wc -l").c_str());
}

pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> all(env);
    for (char** e = environ; *e; ++e) all.emplace_back(*e);
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    (void)keepFd;  // inherited as it is (opened without close-on-exec)
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

double stopAndCpu(pid_t pid) {
    if (pid <= 0) return 0;
    kill(pid, SIGTERM);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// A display and a sound server of the run's own, on the pinned cores.
struct Stage {
    pid_t xvfb = -1, pulse = -1;
    std::string display, pulseServer, dir;
    double xvfbCpu = 0, pulseCpu = 0;

    bool start(const std::string& pin, const fs::path& base) {
        dir = (base / ("stage-" + std::to_string(::getpid()) + "-" + std::to_string(++serial()))).string();
        fs::create_directories(dir);
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = spawnWith(bench::pinned(pin, {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1136x640x24",
                                             "-nolisten", "tcp"}),
                         {}, fds[1]);
        close(fds[1]);
        char buf[32] = {};
        std::string number;
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf - 1)) > 0;) {
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && number.back() == '\n') number.pop_back();
        if (xvfb <= 0 || number.empty()) return false;
        display = ":" + number;
        std::ofstream(dir + "/default.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir
                                           << "/native\nload-module module-null-sink sink_name=hovrex_sink\n"
                                              "set-default-sink hovrex_sink\n";
        pulse = spawnWith(bench::pinned(pin, {"pulseaudio", "-n", "-F", dir + "/default.pa", "--daemonize=no",
                                              "--exit-idle-time=-1", "--use-pid-file=false"}),
                          {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir});
        pulseServer = "unix:" + dir + "/native";
        for (int i = 0; i < 100; ++i) {
            if (firstLine("PULSE_SERVER=" + pulseServer + " pactl info 2>/dev/null | head -1").size() > 0) return true;
            usleep(50000);
        }
        return false;
    }
    void stop() {
        xvfbCpu = stopAndCpu(xvfb);
        pulseCpu = stopAndCpu(pulse);
        xvfb = pulse = -1;
    }
    static int& serial() {
        static int n = 0;
        return n;
    }
};

struct Measured {
    Result game;
    bench::Run gameRun, peerRun;
    double xvfbCpu = 0, pulseCpu = 0;
    long long peerPictures = 0, peerDistinct = 0;
    bool ok = false;
    double total() const { return gameRun.cpu + peerRun.cpu + xvfbCpu + pulseCpu; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child")
        return child(static_cast<Mode>(std::atoi(argv[2])), argv[3], std::atof(argv[4]), std::atoi(argv[5]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const fs::path dir = fs::temp_directory_path() / ("hovrex-bench-game-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int cores = 0;
    const std::string pin = bench::pinnedCores(&cores);
    // The game children inherit this process's cores; the display, the sound server and ffmpeg
    // get taskset with the same list.
    std::printf("Recording the game, %.0f s a run at 1136 x 640, 60 pictures a second, real clock, its sound through a "
                "sound server; pinned to %d cores (%s)\n",
                seconds, cores, pin.c_str());

    // mode: the game alone, the game recorded by the host, or the game alone with ffmpeg grabbing it.
    auto measure = [&](int mode) {
        Measured m;
        Stage stage;
        if (!stage.start(pin, dir)) {
            std::printf("no Xvfb or no sound server: the comparison needs both\n");
            stage.stop();
            return m;
        }
        setenv("DISPLAY", stage.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("PULSE_SERVER", stage.pulseServer.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        const std::string store = (dir / ("store-" + std::to_string(mode))).string();
        const std::vector<std::string> args{"--child", std::to_string(mode == 1 ? 1 : 0), store, std::to_string(seconds)};
        if (mode != 2) {
            m.ok = bench::runChild(argv[0], args, &m.game, &m.gameRun);
        } else {
            int fds[2];
            if (pipe(fds) != 0) return m;
            const pid_t game = fork();
            if (game == 0) {
                close(fds[0]);
                Measured inner;
                const bool ok = bench::runChild(argv[0], args, &inner.game, &inner.gameRun);
                const bool wrote = write(fds[1], &inner, sizeof inner) == static_cast<ssize_t>(sizeof inner);
                _exit(ok && wrote ? 0 : 1);
            }
            close(fds[1]);
            usleep(1500000);  // the window and its sound are up before the grab starts
            const std::string peerFile = (dir / "x11grab.mp4").string();
            m.peerRun = bench::spawn(bench::pinned(
                pin, {"ffmpeg", "-y", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "60", "-video_size",
                      "1136x640", "-i", stage.display + "+0,0", "-f", "pulse", "-i", "hovrex_sink.monitor", "-t",
                      std::to_string(seconds - 3), "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency",
                      "-crf", "23", "-g", "60", "-threads", "4", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000",
                      "-ac", "2", "-b:a", "128k", peerFile}));
            Measured inner;
            const bool got = read(fds[0], &inner, sizeof inner) == static_cast<ssize_t>(sizeof inner);
            close(fds[0]);
            int status = 0;
            waitpid(game, &status, 0);
            m.game = inner.game;
            m.gameRun = inner.gameRun;
            m.peerPictures = countPictures(peerFile);
            m.peerDistinct = countDistinct(peerFile);
            m.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0 && m.peerRun.ok;
        }
        stage.stop();
        m.xvfbCpu = stage.xvfbCpu;
        m.pulseCpu = stage.pulseCpu;
        return m;
    };
    const Measured alone = measure(0), ours = measure(1), peer = measure(2);
    // The peer grabs for 3 s less than the game runs (it starts after the window is up): its
    // share of the game-alone baseline is taken for the seconds it grabbed.
    const double peerSeconds = seconds - 3;
    const double aloneCpu = alone.total();
    const double oursAdded = ours.total() - aloneCpu;
    const double peerAdded = peer.peerRun.cpu + (peer.xvfbCpu - alone.xvfbCpu) + (peer.pulseCpu - alone.pulseCpu) +
                             (peer.gameRun.cpu - alone.gameRun.cpu);
    const long long oursRecorded = ours.game.encoded, oursDropped = ours.game.dropped;
    const long long peerRecorded = peer.peerPictures;
    const long long peerDropped = std::max(0LL, static_cast<long long>(std::llround(peerSeconds * 60)) - peerRecorded);
    const double oursPer = oursRecorded > 0 ? 1e3 * oursAdded / oursRecorded : 0;
    const double peerPer = peerRecorded > 0 ? 1e3 * peerAdded / peerRecorded : 0;

    std::printf("\n%-36s %9s %9s %13s %11s %11s %11s %11s %10s\n", "run", "recorded", "dropped", "file/span s", "game CPU s",
                "Xvfb CPU s", "sound CPU s", "ffmpeg CPU s", "peak MB");
    auto row = [](const char* name, const std::string& rec, const std::string& drop, const std::string& file,
                  const Measured& m) {
        std::printf("%-36s %9s %9s %13s %11.2f %11.2f %11.2f %11.2f %10.1f\n", name, rec.c_str(), drop.c_str(), file.c_str(),
                    m.gameRun.cpu, m.xvfbCpu, m.pulseCpu, m.peerRun.cpu,
                    std::max(m.gameRun.peakKb, m.peerRun.peakKb) / 1024.0);
    };
    char file[48];
    std::snprintf(file, sizeof file, "%.3f/%.3f", ours.game.fileSeconds, ours.game.spanSeconds);
    row("game alone (window, sound server)", "-", "-", "-", alone);
    row("game + host recording", std::to_string(oursRecorded), std::to_string(oursDropped), file, ours);
    row("game + ffmpeg -f x11grab -f pulse", std::to_string(peerRecorded), std::to_string(peerDropped), "-", peer);
    std::printf("\nCPU added per recorded picture (every process counted): ours %.2f ms (%.2f s over %lld pictures), "
                "x11grab %.2f ms (%.2f s over %lld pictures)\n",
                oursPer, oursAdded, oursRecorded, peerPer, peerAdded, peerRecorded);
    const double ratio = peerPer > 0 && oursPer > 0 ? oursPer / peerPer : 0;
    std::printf("CPU per recorded picture, ours / x11grab: %.2fx\n", ratio);
    // What each recording holds: a picture like the one before it is nearly free to encode.
    const long long oursDistinct = ours.game.clip[0] ? countDistinct(ours.game.clip) : 0;
    const double oursPerDistinct = oursDistinct > 0 ? 1e3 * oursAdded / oursDistinct : 0;
    const double peerPerDistinct = peer.peerDistinct > 0 ? 1e3 * peerAdded / peer.peerDistinct : 0;
    std::printf("pictures unlike the one before (mpdecimate): ours %lld of %lld, x11grab %lld of %lld; CPU per such "
                "picture: ours %.2f ms, x11grab %.2f ms (%.2fx; not the goal's measure)\n",
                oursDistinct, oursRecorded, peer.peerDistinct, peerRecorded, oursPerDistinct, peerPerDistinct,
                peerPerDistinct > 0 ? oursPerDistinct / peerPerDistinct : 0.0);
    // The capture's own main-thread part, measured as the main thread's CPU time around it.
    const double captureMs =
        ours.game.windowPictures > 0 ? 1e3 * ours.game.captureCpu / ours.game.windowPictures : -1;
    const double mainMs = 1e3 * (ours.game.mainCpu / std::max(1LL, ours.game.ticks) -
                                 alone.game.mainCpu / std::max(1LL, alone.game.ticks));
    std::printf("main thread: capture's own CPU %.3f ms a picture over %lld pictures; whole main thread %+.2f ms a "
                "display tick against the game alone (thread CPU time; noisy)\n",
                captureMs, ours.game.windowPictures, mainMs);
    const int warnings = ours.game.clip[0] ? decodeWarnings(ours.game.clip) : -1;
    const std::string rates = ours.game.clip[0] ? firstLine("ffprobe -v error -select_streams v -show_entries "
                                                            "stream=avg_frame_rate -of csv=p=0 '" +
                                                            std::string(ours.game.clip) + "'")
                                                : "";
    std::printf("our clip: average rate %s, lines from a plain decode: %d; sound from the device: %s\n\n", rates.c_str(),
                warnings, ours.game.realDevice ? "yes (the sound server)" : "NO (a run-loop device stood in)");
    const bool ok = alone.ok && ours.ok && peer.ok;
    const bool drops = oursDropped == 0, drift = std::abs(ours.game.fileSeconds - ours.game.spanSeconds) <= 1.0 / 60,
               main = captureMs >= 0 && ours.game.windowPictures > 0 && captureMs <= 1.0,
               cpu = ratio > 0 && ratio <= 0.75, fewerDrops = oursDropped <= peerDropped, plain = warnings == 0,
               device = ours.game.realDevice;
    std::printf("machine load average: %.1f\n", bench::loadAverage());
    // A run that failed or recorded nothing measured nothing: its goals are errors, not passes.
    bench::Goals goals("record game");
    const bool oursMeasured = alone.ok && ours.ok && oursRecorded > 0;
    const bool peerMeasured = peer.ok && peerRecorded > 0;
    goals.check("the game's sound through the sound server in both", oursMeasured, device);
    goals.check("0 dropped pictures", oursMeasured, drops);
    goals.check("file length within one picture of the recording span", oursMeasured, drift);
    goals.check("main-thread CPU of capture <= 1 ms a picture (measured)", oursMeasured && captureMs >= 0, main);
    goals.check("CPU per recorded picture <= 0.75x x11grab", oursMeasured && peerMeasured && ratio > 0, cpu);
    goals.check("drops no more pictures than x11grab", oursMeasured && peerMeasured, fewerDrops);
    goals.check("a plain decode of our clip is silent", oursMeasured && warnings >= 0, plain);
    (void)ok;
    fs::remove_all(dir);
    return goals.finish();
}
