// Real-time commentary recording on the reference host, headless, against the run loop's real
// clock: the microphone recorder from the virtual microphone, and the camera recorder (with the
// same microphone's sound and a live preview layer) from the virtual camera playing a bench clip
// and from the generated test pattern. For each: sound buffers and pictures captured and
// dropped, the file's length against the clock, CPU, wall and peak memory. Each run is a fresh
// process measured by the kernel (wait4).
//   bench_record_realtime [seconds]     (default 30)
#include "bench/BenchProcess.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/media/URLAsset.h"
#include "sdk/capture/AudioRecorder.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/VideoRecorder.h"
#include "sdk/capture/VirtualMicrophone.h"

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The value crosses to the child process as a decimal argument and is cast back there, so the
// numbers matter. The child tests for Microphone and CameraClip; another value falls through to
// the test pattern.
enum class Kind { Microphone = 0, CameraClip = 1, TestPattern = 2 };

// A null clip means the run needs no file: main then skips the check for it and passes "-" in its
// place.
struct Row {
    Kind kind;
    const char* label;
    const char* clip;  // bench clip for the virtual camera
};
const Row kRows[] = {
    {Kind::Microphone, "microphone (virtual, 48 kHz CAF)", nullptr},
    {Kind::CameraClip, "camera (virtual, 1080p clip) + mic", "thumbs_1080p_k2.mp4"},
    {Kind::TestPattern, "camera (test pattern 640x480) + mic", nullptr},
};

// The child writes this struct to its descriptor as raw bytes, so it must stay plain data, with no
// strings or pointers. ok stays false unless a child gets to the end of its run.
struct Result {
    long long buffers = 0, expectedBuffers = 0, frames = 0, expectedFrames = 0, droppedFrames = 0;
    double fileSeconds = 0, clockSeconds = 0;
    bool ok = false;
};

// Ten seconds of a tone under a slow swell; silence follows, as in a quiet room.
std::string writeVoice(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    std::vector<float> s(44100 * 10);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 44100;
        // The swell factor moves between 0.2 and 1.0, so the peak level stays between 0.08 and 0.4
        // and the samples can't clip when stored as 16-bit PCM.
        s[i] = static_cast<float>(0.4 * std::sin(6.283185307 * 220 * t) * (0.6 + 0.4 * std::sin(t)));
    }
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    return path;
}

// Turns the run loop by polling, with pending work run on the calling thread between 4 ms sleeps.
// It returns at the first check past the deadline, so it can overrun a little; callers therefore
// take the span from loop.now() instead of trusting the seconds they asked for.
void runFor(double seconds) {
    auto& loop = fnd::RunLoop::main();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        loop.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// Records one kind and sends a Result through fd. The loop is bound and put on the real clock
// first, because the recorders are built on its clock. A recorder that fails to open, start or
// finish returns 1 before anything is written.
int child(Kind kind, const std::string& clip, double seconds, int fd) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useRealClock();
    const std::string dir = std::filesystem::temp_directory_path() / ("hovrex-record-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    sdk::CaptureConfig config;
    config.microphone = sdk::CaptureConfig::Microphone::File;
    config.microphoneFile = writeVoice(dir + "/voice.wav");
    Result r;
    std::string path;
    if (kind == Kind::Microphone) {
        path = dir + "/comment.caf";
        auto rec = sdk::AudioRecorder::initWithPath(path, config, loop.clock());
        if (!rec) return 1;
        rec->setMeteringEnabled(true);
        // The clock span is read just inside the recording's own, so what is expected of the
        // source is never more than it owes.
        if (!rec->start()) return 1;
        const double t0 = loop.now();
        runFor(seconds);
        // Read before stop(), so the time spent closing the file doesn't raise the number of
        // buffers expected.
        r.clockSeconds = loop.now() - t0;
        rec->stop();
        r.buffers = rec->capturedBuffers();
        // A buffer begun within the span counts as owed, hence the ceil: 1406.25 buffers become
        // 1407. Taking off 1e-9 keeps rounding noise just above a whole number from asking for one
        // more.
        r.expectedBuffers = static_cast<long long>(
            std::ceil(r.clockSeconds * config.sampleRate / sdk::VirtualMicrophone::kBufferFrames - 1e-9));
    } else {
        path = dir + "/comment.mp4";
        if (kind == Kind::CameraClip) {
            config.camera = sdk::CaptureConfig::Camera::File;
            config.cameraPath = clip;
        } else {
            config.camera = sdk::CaptureConfig::Camera::TestPattern;
        }
        auto rec = sdk::VideoRecorder::initWithPath(path, config, loop.clock());
        if (!rec) return 1;
        // Held until the block ends, so the preview layer exists for the whole recording.
        auto layer = rec->createVideoPreviewLayer();
        rec->startCapture();
        // The camera runs for half a second before record(), and t0 is read after that, so this
        // lead-in is not part of the measured span.
        runFor(0.5);
        rec->record();
        const double t0 = loop.now();
        runFor(seconds);
        bool done = false;
        r.clockSeconds = loop.now() - t0;
        // Stopping finishes through a callback on the loop, so the loop has to be turned until
        // done is set. The counts and the file are read only after that.
        rec->stop([&] { done = true; });
        rec->stopCapture();
        if (!loop.runUntil([&] { return done; }, 60)) return 1;
        const auto n = rec->counts();
        r.frames = n.capturedFrames;
        r.droppedFrames = n.droppedFrames;
        // Rounded down, unlike the sound: only whole picture periods are owed. At 30 pictures a
        // second, 30.02 s gives 900.6, so 900 are expected.
        r.expectedFrames = static_cast<long long>(std::floor(r.clockSeconds * rec->fps()));
        r.buffers = n.audioBuffers;
        r.expectedBuffers = static_cast<long long>(
            std::ceil(r.clockSeconds * config.sampleRate / sdk::VirtualMicrophone::kBufferFrames - 1e-9));
    }
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    // A zero timescale would divide by zero; the length then stays 0.
    if (asset->duration().timescale > 0)
        r.fileSeconds = static_cast<double>(asset->duration().value) / asset->duration().timescale;
    // For the sound file, libsndfile's frame count over its sample rate replaces the asset's
    // length. If it can't open the file, the earlier value stands.
    if (kind == Kind::Microphone) {
        SF_INFO info{};
        if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) {
            r.fileSeconds = static_cast<double>(info.frames) / info.samplerate;
            sf_close(f);
        }
    }
    r.ok = true;
    // The length has been read by now, so the recording can go.
    std::filesystem::remove_all(dir);
    (void)!write(fd, &r, sizeof r);
    return 0;
}

}  // namespace

// The program starts itself again for each run. The child form needs exactly six arguments: main
// supplies four after the program name, and the last is the descriptor for the Result.
int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--child")
        return child(static_cast<Kind>(std::atoi(argv[2])), argv[3], std::atof(argv[4]), std::atoi(argv[5]));
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    int ncores = 0;
    const std::string coreNames = bench::pinnedCores(&ncores);
    const long cores = ncores;
    std::printf("Real-time commentary recording, %.0f s per run, real clock; %ld cores; each run in a fresh process\n",
                seconds, cores);
    std::printf("goal: no dropped capture buffers (sound buffers or pictures) in %.0f s\n\n", seconds);
    std::printf("%-38s %8s %8s %8s %8s %8s %9s %6s %7s %8s  %s\n", "run", "buffers", "missing", "frames", "dropped",
                "file s", "clock s", "cores", "wall s", "peak MB", "verdict");
    // One failed row settles the exit status, but the remaining rows still run.
    bool allMet = true;
    for (const Row& row : kRows) {
        std::string clip;
        if (row.clip) {
            clip = bench::selfDir() + "/clips/" + row.clip;
            if (access(clip.c_str(), R_OK) != 0) {
                std::printf("%-38s missing (%s): build the bench_clips target\n", row.label, clip.c_str());
                allMet = false;
                continue;
            }
        }
        Result r;
        bench::Run run;
        const bool ok = bench::runChild(argv[0],
                                        {"--child", std::to_string(static_cast<int>(row.kind)),
                                         clip.empty() ? "-" : clip, std::to_string(seconds)},
                                        &r, &run);
        // A run that captured nothing measured nothing.
        if (!ok || !r.ok || (r.buffers == 0 && r.frames == 0)) {
            std::printf("%-38s FAILED to record\n", row.label);
            allMet = false;
            continue;
        }
        // Clamped at zero, so extra buffers don't show as negative: 1409 captured against 1407
        // expected gives 0 missing.
        const long long missing = std::max(0LL, r.expectedBuffers - r.buffers);
        // The frame comparison catches pictures that never arrived and so were not counted as
        // dropped. The microphone run passes it as 0 >= 0. File length is printed but not judged.
        const bool met = missing == 0 && r.droppedFrames == 0 && r.frames >= r.expectedFrames;
        allMet = allMet && met;
        std::printf("%-38s %8lld %8lld %8lld %8lld %8.2f %9.2f %6.2f %7.1f %8.1f  %s\n", row.label, r.buffers, missing,
                    r.frames, r.droppedFrames, r.fileSeconds, r.clockSeconds, run.cpu / run.seconds, run.seconds, run.peakKb / 1024.0,
                    met ? "met" : "SHORT: capture dropped");
    }
    std::printf("\nno dropped capture buffers in %.0f s (cores %s): %s\n", seconds, coreNames.c_str(),
                allMet ? "MET" : "*** NOT MET ***");
    return allMet ? 0 : 1;
}
