// The edited clip's export on the demo's sample clip (1136x640 at 30 fps) and on 1080p60 and 4K30
// clips of a phone recorder's bit rate with keyframes 1, 2 and 10 s apart, each trimmed 5.5..25.5 s
// (both ends between keyframes):
//   voice  with a 20 s voice commentary: ours (sdk::ClipExporter, which cuts the picture as without
//          one and mixes only the sound) against the ffmpeg command line running the equivalent
//          filter graph (keyframe seek then exact trim, game at 0.5 under the voice, silence to the
//          trim's length, the same limiter, libx264 with the export's preset and CRF, AAC at the
//          same bit rate, faststart), and against our own cut
//   cut    with no commentary: ours, which keeps the clip's own pictures past the first IDR
//          keyframe, against ours encoding every picture again (what the export did before), and
//          the ffmpeg command line's stream copy (-ss before the input, -c copy) as the floor of
//          copying (it is not cut at the frame)
// Every timed run is a fresh process; all methods alternate, pinned with taskset to the same
// cores; wall time, CPU and peak resident set (whole process) come from the kernel (wait4).
// Every export's picture count is checked against the trim's length. Prints medians and goals.
//   bench_export_clip [--reps=N] [--only=TEXT (inputs whose name holds it)]
#include "bench/BenchProcess.h"
#include "bench/VoiceStandIn.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/media/X264Setup.h"
#include "programs/demo/game/SampleClip.h"

extern "C" {
#include <libavformat/avformat.h>
}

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

constexpr double kTrimStart = 5.5, kTrimEnd = 25.5;

// mode: "voice" (with the commentary), "cut" (none), "whole" (none, every picture encoded again).
int runOurs(const std::string& clip, const std::string& voice, const std::string& out, const std::string& mode) {
    sdk::ClipExporter::Request r;
    r.clip = clip;
    r.hasTrim = true;
    r.trimStart = kTrimStart;
    r.trimEnd = kTrimEnd;
    if (mode == "voice") {
        r.commentType = 2;
        r.commentPath = voice;
    }
    r.keepPictures = mode != "whole";
    r.output = out;
    std::string error;
    if (sdk::ClipExporter::run(r, &error)) return 0;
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
            "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset", sdk::X264Setup::exported().preset, "-crf",
            std::to_string(sdk::X264Setup::exported().crf), "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
            std::to_string(sdk::ClipExporter::kAudioBitRate), "-movflags", "+faststart", out};
}

// The floor of copying: ffmpeg's stream copy of the trim, keyframe-aligned rather than exact.
std::vector<std::string> ffmpegCopyArgs(const std::string& clip, const std::string& out) {
    char len[32], ss[32];
    std::snprintf(len, sizeof len, "%.6f", kTrimEnd - kTrimStart);
    std::snprintf(ss, sizeof ss, "%.6f", kTrimStart);
    return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", ss, "-i", clip, "-t", len, "-c", "copy",
            "-movflags", "+faststart", out};
}

struct Count {
    int frames = -1;
};

// The video packets of `path`, counted in a child of its own (see prepare()).
int countFrames(const std::string& path, int fd) {
    Count c;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) == 0) {
        const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* pkt = av_packet_alloc();
        c.frames = 0;
        while (vs >= 0 && pkt && av_read_frame(fmt, pkt) >= 0) {
            c.frames += pkt->stream_index == vs ? 1 : 0;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        avformat_close_input(&fmt);
    }
    return write(fd, &c, sizeof c) == static_cast<ssize_t>(sizeof c) ? 0 : 1;
}

// Makes the inputs in a child of its own: posix_spawn shares the parent's memory until exec, so
// the kernel counts the parent's high-water mark into every child's peak; the parent stays small.
int prepare(const std::string& clip, const std::string& voice) {
    std::string error;
    if (!demo::SampleClip::ensure(clip, demo::SampleClip::Options{}, &error)) {
        std::fprintf(stderr, "cannot make the sample clip %s: %s\n", clip.c_str(), error.c_str());
        return 1;
    }
    if (!bench::writeVoice(voice, kTrimEnd - kTrimStart)) {
        std::fprintf(stderr, "cannot write the voice commentary %s\n", voice.c_str());
        return 1;
    }
    return 0;
}

struct Input {
    const char* name;
    std::string path;
    int fps;
    double voiceGoal;  // times real time with a voice commentary
    bool memoryGoal;   // the cut's peak within kCutPeakMb (4K)
};

// The cut's worst case against encoding every picture again, and a 4K cut's whole-process peak.
constexpr double kCutGoal = 0.20, kVoiceOverCut = 1.30, kCutPeakMb = 300;

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--ours") return runOurs(argv[2], argv[3], argv[4], std::string(argv[5]));
    if (argc == 4 && std::string(argv[1]) == "--prepare") return prepare(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--count") return countFrames(argv[2], std::atoi(argv[3]));
    int reps = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
        if (a.rfind("--only=", 0) == 0) only = a.substr(7);
    }
    const std::string self = bench::selfDir() + "/bench_export_clip";
    const std::string clips = bench::selfDir() + "/clips";
    char tmpl[] = "/tmp/hovrex-export-XXXXXX";
    const std::string tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
    const std::string voice = tmp + "/comment.caf";
    if (!bench::spawn({self, "--prepare", clips + "/sample-30s.mp4", voice}, false).ok) return 2;
    int ncores = 0;
    const std::string cores = pinnedCores(&ncores);
    const double length = kTrimEnd - kTrimStart;
    std::printf("export trimmed %.1f..%.1f s (both ends between keyframes); %s, AAC %d kb/s\n", kTrimStart, kTrimEnd,
                sdk::X264Setup::exported().describe().c_str(), sdk::ClipExporter::kAudioBitRate / 1000);
    std::printf("every run a fresh process on cores %s (%d), the peers pinned alike; median of %d runs; peak = largest "
                "resident set of a whole process (wait4)\n", cores.c_str(), ncores, reps);
    const Input inputs[] = {
        {"sample 1136x640 30 fps", clips + "/sample-30s.mp4", 30, 8, false},
        {"1080p60, keyframes 1 s", clips + "/play_1080p60.mp4", 60, 3, false},
        {"1080p60, keyframes 2 s", clips + "/cut_1080p60_k2.mp4", 60, 3, false},
        {"1080p60, keyframes 10 s", clips + "/cut_1080p60_k10.mp4", 60, 3, false},
        {"2160p30, keyframes 1 s", clips + "/play_2160p30.mp4", 30, 1.5, true},
        {"2160p30, keyframes 2 s", clips + "/cut_2160p30_k2.mp4", 30, 1.5, true},
    };
    bench::Goals goals("export");
    auto frames = [&](const std::string& path) {
        Count c;
        bench::Run r;
        return bench::runChild(self.c_str(), {"--count", path}, &c, &r) ? c.frames : -1;
    };
    auto row = [length](const char* name, const Stats& s) {
        std::printf("  %-14s %9.1f %9.1f %8.1f %10.2f%s\n", name, s.median * 1e3, s.cpu * 1e3, s.peakKb / 1024.0,
                    length / s.median, s.ok ? "" : "  (FAILED)");
    };
    for (const Input& in : inputs) {
        if (!only.empty() && std::string(in.name).find(only) == std::string::npos) continue;
        if (access(in.path.c_str(), R_OK) != 0) {
            std::printf("\n%s\n", in.name);
            goals.error("the clip " + in.path + " is missing (build bench_clips)");
            continue;
        }
        const int due = static_cast<int>(std::lround(length * in.fps));
        std::printf("\n%s\n  %-14s %9s %9s %8s %10s\n", in.name, "method", "wall ms", "cpu ms", "peak MB", "x realtime");
        // All methods take turns, so that a change of load falls on each alike.
        std::vector<bench::Run> a, b, c, w, f;
        for (int i = 0; i < reps; ++i) {
            a.push_back(bench::spawn(pinned(cores, {self, "--ours", in.path, voice, tmp + "/ours.mp4", "voice"})));
            b.push_back(bench::spawn(pinned(cores, ffmpegArgs(in.path, voice, tmp + "/ffmpeg.mp4"))));
            c.push_back(bench::spawn(pinned(cores, {self, "--ours", in.path, "", tmp + "/cut.mp4", "cut"})));
            w.push_back(bench::spawn(pinned(cores, {self, "--ours", in.path, "", tmp + "/whole.mp4", "whole"})));
            f.push_back(bench::spawn(pinned(cores, ffmpegCopyArgs(in.path, tmp + "/copy.mp4"))));
        }
        const Stats ours = summarise(a), peer = summarise(b), cut = summarise(c), whole = summarise(w), copy = summarise(f);
        row("voice ours", ours);
        row("voice ffmpeg", peer);
        row("cut ours", cut);
        row("whole ours", whole);
        row("copy ffmpeg", copy);
        const int voiceFrames = frames(tmp + "/ours.mp4"), cutFrames = frames(tmp + "/cut.mp4"),
                  wholeFrames = frames(tmp + "/whole.mp4");
        char what[160];
        const double overCut = ours.median / cut.median;
        std::snprintf(what, sizeof what, "voice: %.2fx the cut's time (goal <= %.2fx)", overCut, kVoiceOverCut);
        goals.check(what, ours.ok && cut.ok, overCut <= kVoiceOverCut);
        const double ratio = ours.median / peer.median;
        std::snprintf(what, sizeof what, "voice: ours / ffmpeg re-encoding it %.2fx (goal <= 1.00x)", ratio);
        goals.check(what, ours.ok && peer.ok, ratio <= 1.0);
        const double speed = length / ours.median;
        std::snprintf(what, sizeof what, "voice: %.2fx real time (goal >= %.1fx)", speed, in.voiceGoal);
        goals.check(what, ours.ok, speed >= in.voiceGoal);
        const double saved = cut.median / whole.median;
        std::snprintf(what, sizeof what, "cut: %.3fx the time of encoding every picture again (goal <= %.2fx)", saved,
                      kCutGoal);
        goals.check(what, cut.ok && whole.ok, saved <= kCutGoal);
        if (in.memoryGoal) {
            std::snprintf(what, sizeof what, "cut: peak %.1f MB (goal <= %.0f MB; ffmpeg's copy %.1f MB)",
                          cut.peakKb / 1024.0, kCutPeakMb, copy.peakKb / 1024.0);
            goals.check(what, cut.ok, cut.peakKb / 1024.0 <= kCutPeakMb);
        }
        std::snprintf(what, sizeof what, "pictures: voice %d, cut %d, whole %d of %d due", voiceFrames, cutFrames,
                      wholeFrames, due);
        goals.check(what, voiceFrames >= 0 && cutFrames >= 0 && wholeFrames >= 0 && ours.ok && cut.ok && whole.ok,
                    voiceFrames == due && cutFrames == due && wholeFrames == due);
        std::printf("  machine load average: %.1f\n", bench::loadAverage());
    }
    for (const char* name : {"/ours.mp4", "/ffmpeg.mp4", "/cut.mp4", "/whole.mp4", "/copy.mp4", "/comment.caf"})
        std::remove((tmp + name).c_str());
    rmdir(tmp.c_str());
    return goals.finish();
}
