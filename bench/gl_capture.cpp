// Recording a GL game: frame time on the game's thread at 1280 x 720 and 1920 x 1080, 60 frames
// a second, with no recording, recording through the SDK's GL capture (pixel buffers and
// fences, handed in when ready), and recording through a synchronous glReadPixels of the same
// frame (the same flip on the GPU, then a read into memory that waits for the GPU), all three
// handing pictures to the same host recorder. Each timed run is a fresh process pinned to the
// same cores with the same number of GL rasteriser threads; modes take turns. A fourth mode
// captures into a sink that lets the pictures go, to tell the capture's own cost from the
// encoder's (which shares the cores with a software renderer's threads). A frame ends as a
// swap does, with the frame finished (glFinish), so each mode pays for the same drawing.
//   bench_gl_capture [frames]     (default 300 a run, 3 runs of each mode and size)
#include "bench/BenchProcess.h"
#include "host/DGKComponentManager.h"
#include "host/HXERecording.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/gl/GlCapture.h"
#include "sdk/gl/GlProgram.h"
#include "sdk/gl/HeadlessGl.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/store/RecordingStore.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Mode { None = 0, Capture = 1, Sync = 2, CaptureOnly = 3 };
constexpr int kModes = 4;
constexpr int kWarm = 30;  // frames each run draws before it times them
const char* modeName(Mode m) {
    switch (m) {
        case Mode::None: return "no recording";
        case Mode::Capture: return "GL capture";
        case Mode::Sync: return "sync glReadPixels";
        default: return "capture, no encoder";
    }
}

struct Result {
    double p50 = 0, p99 = 0, cpuMean = 0;  // ms a frame on the game's thread (wall, and its CPU)
    long long frames = 0, handedIn = 0, refused = 0, skipped = 0, fenceWaits = 0, encoded = 0, dropped = 0;
    char renderer[96] = "";
    bool ok = false;
};

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The game's frame: a sky and 48 shaded discs moving about.
constexpr const char* kVertex = R"(#version 330 core
out vec2 uv;
flat out int id;
uniform float time;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    id = gl_InstanceID;
    float f = float(gl_InstanceID);
    vec2 centre = vec2(sin(time * (0.3 + 0.02 * f) + f), cos(time * (0.4 + 0.01 * f) + 2.0 * f)) * 0.8;
    uv = p;
    gl_Position = vec4(centre + p * (gl_InstanceID == 0 ? vec2(8.0) : vec2(0.06, 0.1)), 0.0, 1.0);
}
)";
constexpr const char* kFragment = R"(#version 330 core
in vec2 uv;
flat in int id;
out vec4 color;
uniform float time;
void main() {
    if (id == 0) { color = vec4(0.1, 0.1 + 0.05 * sin(time), 0.3 + 0.2 * uv.y, 1.0); return; }
    float d = length(uv);
    if (d > 1.0) discard;
    float f = float(id);
    color = vec4(vec3(0.5 + 0.5 * sin(f), 0.5 + 0.5 * sin(f + 2.1), 0.5 + 0.5 * sin(f + 4.2)) * (1.1 - d * 0.6), 1.0);
}
)";

int child(Mode mode, int width, int height, int frames, const std::string& cores, const std::string& dir, int fd) {
    Result r;
    // Pinned before GL starts its rasteriser threads, which inherit the set.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t at = 0; at < cores.size();) {
        const std::size_t comma = cores.find(',', at);
        CPU_SET(std::stoi(cores.substr(at, comma - at)), &set);
        at = comma == std::string::npos ? cores.size() : comma + 1;
    }
    sched_setaffinity(0, sizeof set, &set);
    std::string error;
    auto gl = sdk::HeadlessGl::create({.width = width, .height = height}, &error);
    if (!gl) {
        std::fprintf(stderr, "no headless GL: %s\n", error.c_str());
        return 1;
    }
    std::snprintf(r.renderer, sizeof r.renderer, "%s", gl->renderer().c_str());
    const GLuint program = sdk::GlProgram::build(kVertex, kFragment, &error);
    if (!program) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    const GLint timeAt = glGetUniformLocation(program, "time");

    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    fnd::Bundle::setMainBundlePath(HOVREX_BUILD_RESOURCES);
    auto host = std::make_shared<sdk::DefaultHost>(HOVREX_BUILD_RESOURCES, nullptr);
    host->setRecordingStore(sdk::RecordingStore::initWithDirectory(dir));
    host::install(host);
    auto capture = sdk::GlCapture::create(3, &error);
    if (!capture) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // What the capture alone costs: its pictures are let go as they arrive.
    if (mode == Mode::CaptureOnly) capture->setSink([](const std::uint8_t*, int, int, int, double) { return true; });
    // The synchronous peer's own flip target, as the capture has.
    GLuint flipFbo = 0, flipTex = 0;
    glGenFramebuffers(1, &flipFbo);
    glGenTextures(1, &flipTex);
    glBindTexture(GL_TEXTURE_2D, flipTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, flipFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flipTex, 0);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);

    const bool records = mode == Mode::Capture || mode == Mode::Sync;
    if (records && !Hovrex::startRecording()) return 1;
    std::vector<double> wall, cpu;
    const double tick = 1.0 / 60;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kWarm + frames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadCpu();
        loop.runPending();
        const double now = loop.now();
        glBindFramebuffer(GL_FRAMEBUFFER, gl->framebuffer());
        glViewport(0, 0, width, height);
        glUseProgram(program);
        glUniform1f(timeAt, static_cast<float>(now));
        glBindVertexArray(vao);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 49);
        if (mode == Mode::Capture || mode == Mode::CaptureOnly) {
            capture->captureFrame(width, height, now, gl->framebuffer());
        } else if (mode == Mode::Sync) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, gl->framebuffer());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, flipFbo);
            glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, flipFbo);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            Hovrex::recordPicture(pixels.data(), width * 4, width, height, now);
        }
        // The swap: the frame is finished and shown.
        glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= kWarm) {
            wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            cpu.push_back((threadCpu() - c0) * 1000);
        }
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(tick));
        if (next > std::chrono::steady_clock::now()) std::this_thread::sleep_until(next);
        else next = std::chrono::steady_clock::now();
    }
    if (mode != Mode::None) capture->finish();
    if (records) {
        bool stopped = false;
        Hovrex::stopRecording([&](std::shared_ptr<HXERecording>, const std::string&) { stopped = true; });
        loop.runUntil([&] { return stopped; }, 60);
    }
    std::sort(wall.begin(), wall.end());
    r.frames = static_cast<long long>(wall.size());
    r.p50 = wall[wall.size() / 2];
    r.p99 = wall[std::min(wall.size() - 1, wall.size() * 99 / 100)];
    double sum = 0;
    for (double c : cpu) sum += c;
    r.cpuMean = sum / static_cast<double>(cpu.size());
    const auto s = capture->stats();
    r.handedIn = s.handedIn;
    r.refused = s.refused;
    r.skipped = s.skippedBusy;
    r.fenceWaits = s.waits;
    r.ok = true;
    capture.reset();
    host::uninstall();
    return write(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 9 && std::string(argv[1]) == "--child")
        return child(static_cast<Mode>(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     argv[6], argv[7], std::atoi(argv[8]));
    const int frames = argc > 1 ? std::max(60, std::atoi(argv[1])) : 300;
    int count = 0;
    const std::string cores = bench::pinnedCores(&count);
    // Every run gets as many rasteriser threads as it has cores.
    setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 1);
    const fs::path dir = fs::temp_directory_path() / ("hovrex-bench-gl-" + std::to_string(getpid()));
    std::printf("GL game, %d frames a run at 60 a second, pinned to cores %s (%d rasteriser threads)\n", frames,
                cores.c_str(), count);
    bool allMet = true, allRan = true;
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        std::vector<double> p50[kModes], p99[kModes], cpu[kModes], process[kModes];
        Result last[kModes];
        for (int rep = 0; rep < 3; ++rep)
            for (Mode m : {Mode::None, Mode::Capture, Mode::Sync, Mode::CaptureOnly}) {
                Result r;
                bench::Run run;
                fs::remove_all(dir);
                fs::create_directories(dir);
                const bool ok = bench::runChild(argv[0],
                                                {"--child", std::to_string(static_cast<int>(m)), std::to_string(w),
                                                 std::to_string(h), std::to_string(frames), cores, dir.string()},
                                                &r, &run);
                if (!ok || !r.ok) {
                    std::printf("  %dx%d %s: the run FAILED\n", w, h, modeName(m));
                    allRan = false;
                    continue;
                }
                const int k = static_cast<int>(m);
                p50[k].push_back(r.p50);
                p99[k].push_back(r.p99);
                cpu[k].push_back(r.cpuMean);
                // Every thread of the run (the rasteriser's, the reader's, the encoder's) a frame drawn,
                // its start-up (alike in every mode) included.
                process[k].push_back(1e3 * run.cpu / static_cast<double>(frames + kWarm));
                last[k] = r;
            }
        std::printf("%dx%d on %s (medians of 3 runs; ms a frame on the game's thread):\n", w, h, last[0].renderer);
        for (int k = 0; k < kModes; ++k)
            std::printf("  %-20s p50 %7.3f  p99 %7.3f  thread CPU %7.3f  process CPU %7.3f   handed in %lld, refused %lld, skipped %lld, fence waits %lld\n",
                        modeName(static_cast<Mode>(k)), median(p50[k]), median(p99[k]), median(cpu[k]), median(process[k]), last[k].handedIn,
                        last[k].refused, last[k].skipped, last[k].fenceWaits);
        const double added = median(p99[1]) - median(p99[0]), addedSync = median(p99[2]) - median(p99[0]);
        // A negative difference is the runs' noise, not a saving: never a goal met.
        const bool measured = !p99[0].empty() && !p99[1].empty() && added >= 0;
        const bool met = measured && added <= 0.5;
        allMet = allMet && met;
        if (!measured)
            std::printf("  recording adds %.3f ms at p99 through the GL capture: *** NOT MEASURED *** (negative: the "
                        "runs' spread, p99 %.3f to %.3f without recording, exceeds it)\n",
                        added, p99[0].empty() ? 0 : *std::min_element(p99[0].begin(), p99[0].end()),
                        p99[0].empty() ? 0 : *std::max_element(p99[0].begin(), p99[0].end()));
        else
            std::printf("  recording adds %.3f ms at p99 through the GL capture (goal <= 0.5 ms): %s\n", added,
                        met ? "met" : "*** GOAL MISSED ***");
        const double alone = median(p99[3]) - median(p99[0]), aloneCpu = median(cpu[3]) - median(cpu[0]);
        if (alone < 0)
            std::printf("  the capture alone (no encoder): p99 *** NOT MEASURED *** (%.3f ms, below the runs' noise); "
                        "%.3f ms of the game thread's CPU a frame\n", alone, aloneCpu);
        else
            std::printf("  the capture alone (no encoder) adds %.3f ms at p99, %.3f ms of the game thread's CPU a frame\n",
                        alone, aloneCpu);
        std::printf("  the synchronous read adds %.3f ms at p99; frame time p99 sync / capture = %.2fx\n", addedSync,
                    median(p99[1]) > 0 ? median(p99[2]) / median(p99[1]) : 0.0);
    }
    fs::remove_all(dir);
    if (!allRan) std::printf("*** SOME RUNS FAILED: the figures above are incomplete ***\n");
    else if (!allMet) std::printf("*** NOT ALL GOALS MET ***\n");
    else std::printf("all goals met at both sizes\n");
    // A goal missed is said above; the exit code says whether every run ran, so that the benches
    // after this one still run.
    return allRan ? 0 : 1;
}
