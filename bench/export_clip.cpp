// The edited clip's export, side by side with the ffmpeg command line doing the same work:
//   ours    sim::ClipExporter (the share screen's confirmModify), in process
//   ffmpeg  the command line with the equivalent filter graph: keyframe seek before the input
//           then exact trim, game at 0.5 under the voice, silence to the trim's length, the same
//           limiter, libx264 with the same preset and CRF, AAC at the same bit rate, faststart
// on the demo's sample clip (30 s, 1136 x 640 at 30 fps, with sound; made on first run) trimmed
// 5..25 s with a 20 s voice commentary (a CAF written here). Every timed run is a fresh
// process; ours and ffmpeg alternate, pinned with taskset to the same cores; wall time, CPU and
// peak resident set (whole process) come from the kernel (wait4). Prints medians and the goals.
//   bench_export_clip [--reps=N]
#include "bench/BenchProcess.h"
#include "sim/export/ClipExporter.h"
#include "sim/media/SampleClip.h"

#include <sched.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

using bench::pinned;
using bench::pinnedCores;
using bench::Stats;
using bench::summarise;

constexpr double kTrimStart = 5, kTrimEnd = 25;

int runOurs(const std::string& clip, const std::string& voice, const std::string& out) {
    sim::ClipExporter::Request r;
    r.clip = clip;
    r.hasTrim = true;
    r.trimStart = kTrimStart;
    r.trimEnd = kTrimEnd;
    r.commentType = 2;
    r.commentPath = voice;
    r.output = out;
    std::string error;
    if (sim::ClipExporter::run(r, &error)) return 0;
    std::fprintf(stderr, "export failed: %s\n", error.c_str());
    return 1;
}

std::vector<std::string> ffmpegArgs(const std::string& clip, const std::string& voice, const std::string& out) {
    const double length = kTrimEnd - kTrimStart;
    char len[32], samples[32], ss[32];
    std::snprintf(len, sizeof len, "%.6f", length);
    std::snprintf(samples, sizeof samples, "%lld", static_cast<long long>(std::llround(length * 44100)));
    std::snprintf(ss, sizeof ss, "%.6f", kTrimStart);
    const std::string fit =
        "aresample=44100:async=1:min_hard_comp=0.01:first_pts=0,aformat=sample_fmts=fltp:channel_layouts=stereo";
    std::string graph = "[0:v]trim=end=";
    graph.append(len).append(",setsar=1,format=yuv420p[v];");
    graph.append("[0:a]atrim=start=0:end=").append(len).append(",").append(fit).append("[g];");
    graph.append("[1:a]atrim=start=0:end=").append(len).append(",pan=stereo|c0=c0|c1=c0,").append(fit).append("[c];");
    graph.append("anullsrc=r=44100:cl=stereo,atrim=end_sample=").append(samples).append("[q];");
    graph.append("[q][g][c]amix=inputs=3:duration=first:normalize=0:weights='1 0.5 1',");
    graph.append("asetnsamples=n=1024:p=0,alimiter=limit=0.97:level=0:latency=1,aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo[a]");
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", ss, "-i", clip, "-i", voice, "-filter_complex", graph,
            "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset", sim::ClipExporter::kPreset, "-crf",
            std::to_string(sim::ClipExporter::kCrf), "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
            std::to_string(sim::ClipExporter::kAudioBitRate), "-movflags", "+faststart", out};
}

// A voice stand-in: a wavering tone with breaths of silence, mono 44.1 kHz float CAF.
bool writeVoice(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> s(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / 44100.0;
        const double on = std::fmod(t, 2.0) < 1.6 ? 1.0 : 0.0;
        s[i] = static_cast<float>(on * 0.4 * std::sin(2 * std::numbers::pi * (220 + 30 * std::sin(3 * t)) * t));
    }
    const bool ok = sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size())) == static_cast<sf_count_t>(s.size());
    sf_close(f);
    return ok;
}



}  // namespace


// Makes the inputs in a child of its own: posix_spawn shares the parent's memory until exec, so
// the kernel counts the parent's high-water mark into every child's peak; the parent stays small.
int prepare(const std::string& clip, const std::string& voice) {
    std::string error;
    if (!sim::SampleClip::ensure(clip, sim::SampleClip::Options{}, &error)) {
        std::fprintf(stderr, "cannot make the sample clip %s: %s\n", clip.c_str(), error.c_str());
        return 1;
    }
    if (!writeVoice(voice, kTrimEnd - kTrimStart)) {
        std::fprintf(stderr, "cannot write the voice commentary %s\n", voice.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--ours") return runOurs(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--prepare") return prepare(argv[2], argv[3]);
    int reps = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
    }
    const std::string self = bench::selfDir() + "/bench_export_clip";
    const std::string clip = bench::selfDir() + "/clips/sample-30s.mp4";
    char tmpl[] = "/tmp/hovrex-export-XXXXXX";
    const std::string tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::string voice = tmp + "/comment.caf";
    if (!bench::spawn({self, "--prepare", clip, voice}, false).ok) return 1;
    int ncores = 0;
    const std::string cores = pinnedCores(&ncores);
    const double length = kTrimEnd - kTrimStart;
    std::printf("export of the sample clip (1136x640, 30 fps) trimmed %.0f..%.0f s with a %.0f s voice; "
                "x264 %s crf %d, AAC %d kb/s\n",
                kTrimStart, kTrimEnd, length, sim::ClipExporter::kPreset, sim::ClipExporter::kCrf,
                sim::ClipExporter::kAudioBitRate / 1000);
    std::printf("every run a fresh process pinned to cores %s (%d); median of %d runs; peak = largest resident "
                "set of a whole process (wait4)\n\n", cores.c_str(), ncores, reps);
    std::vector<bench::Run> a, b;
    for (int i = 0; i < reps; ++i) {
        a.push_back(bench::spawn(pinned(cores, {self, "--ours", clip, voice, tmp + "/ours.mp4"})));
        b.push_back(bench::spawn(pinned(cores, ffmpegArgs(clip, voice, tmp + "/ffmpeg.mp4"))));
    }
    const Stats ours = summarise(a), peer = summarise(b);
    std::printf("%-8s %9s %9s %8s %10s\n", "method", "wall ms", "cpu ms", "peak MB", "x realtime");
    for (auto [name, s] : {std::pair<const char*, const Stats&>{"ours", ours}, {"ffmpeg", peer}})
        std::printf("%-8s %9.1f %9.1f %8.1f %10.1f%s\n", name, s.median * 1e3, s.cpu * 1e3, s.peakKb / 1024.0,
                    length / s.median, s.ok ? "" : "  (FAILED)");
    const double ratio = ours.median / peer.median, speed = length / ours.median;
    const bool sameWork = ours.ok && peer.ok;
    std::printf("\nours / ffmpeg wall: %.2fx  goal <= 1.20x: %s\n", ratio,
                sameWork && ratio <= 1.20 ? "MET" : "*** SHORT ***");
    std::printf("ours vs real time: %.1fx faster  goal >= 8x: %s\n", speed,
                ours.ok && speed >= 8 ? "MET" : "*** SHORT ***");
    std::printf("peak memory: ours %.1f MB, ffmpeg %.1f MB\n", ours.peakKb / 1024.0, peer.peakKb / 1024.0);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load average during the run: %.1f\n", load[0]);
    for (const char* f : {"/ours.mp4", "/ffmpeg.mp4", "/comment.caf"}) std::remove((tmp + f).c_str());
    rmdir(tmp.c_str());
    return 0;
}
