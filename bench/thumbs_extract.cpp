// Thumbnail strip extraction, side by side with peer tools on the same files, in one run:
//   ours      the editor's 15-thumbnail loop on the media layer (asset, generator, quarter scale)
//   floor     the 15 nearest keyframes decoded on one thread, each distinct one once, nothing else
//   thumbnailer  ffmpegthumbnailer, 15 runs, one per time, quarter width
//   ffmpeg    the ffmpeg command line, 15 input-seek runs, quarter size
// Prints median wall times, ratios and peak resident memory (each measured in a child process).
// Clips (30 s H.264 with motion and noise) are made on first use next to this program.
#include "host/DGKImage.h"
#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Clip {
    const char* name;
    const char* label;
    int width, height, keyint;
};

const Clip kClips[] = {
    {"hd_k2.mp4", "1920x1080, keyframe every 2 s (heavy)", 1920, 1080, 60},
    {"hd_k10.mp4", "1920x1080, keyframe every 10 s", 1920, 1080, 300},
    {"wide_k2.mp4", "1136x640, keyframe every 2 s", 1136, 640, 60},
};

constexpr int kFrames = 15;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string selfDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<std::size_t>(n));
    return p.substr(0, p.rfind('/'));
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

struct Run {
    double seconds = 0;
    double cpu = 0;  // user + system seconds of the child
    long peakKb = 0;
    bool ok = false;
};

double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// Runs argv as a child; wall time and the child's peak resident set.
Run spawn(const std::vector<std::string>& argv, bool quiet = true) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    const double t0 = nowSeconds();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = nowSeconds() - t0;
    run.cpu = cpuOf(usage);
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs fn in a forked child so that its peak memory is its own; the child reports its time.
Run forked(const std::function<bool()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double t0 = nowSeconds();
        const bool ok = fn();
        double dt = nowSeconds() - t0;
        if (!ok) dt = -1;
        (void)!write(fds[1], &dt, sizeof dt);
        _exit(0);
    }
    close(fds[1]);
    double dt = -1;
    (void)!read(fds[0], &dt, sizeof dt);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = dt;
    run.cpu = cpuOf(usage);
    run.ok = dt >= 0;
    run.peakKb = usage.ru_maxrss;
    return run;
}

bool makeClip(const std::string& dir, const Clip& c) {
    const std::string path = dir + "/" + c.name;
    if (exists(path)) return true;
    std::printf("making %s (%s) ...\n", c.name, c.label);
    std::fflush(stdout);
    const std::string part = path + ".part.mp4";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string k = std::to_string(c.keyint);
    // Moving test pattern with temporal noise, so that pictures are costly to decode.
    const Run r = spawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=s=" + size + ":r=30,noise=alls=10:allf=t+u", "-t", "30",
                         "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", k,
                         "-keyint_min", k, "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                         "-video_track_timescale", "600", part},
                        false);
    if (!r.ok) return false;
    return std::rename(part.c_str(), path.c_str()) == 0;
}

// The editor's loop: 15 frames at k * trunc(v / 15.0), each scaled to a quarter.
bool ours(const std::string& path, std::vector<std::shared_ptr<ui::Image>>* out = nullptr) {
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator->setAppliesPreferredTrackTransform(true);
    const av::MediaTime d = asset->duration();
    const auto step = static_cast<std::int64_t>(d.value / 15.0);
    int got = 0;
    for (int k = 0; k < kFrames; ++k) {
        auto frame = generator->copyCGImageAtTime(av::MediaTimeMake(k * step, d.timescale), nullptr);
        if (!frame) continue;
        auto thumb = DGKImage::scaleImage(frame, {frame->size().width * 0.25, frame->size().height * 0.25});
        frame.reset();
        if (thumb) {
            ++got;
            if (out) out->push_back(thumb);
        }
    }
    return got == kFrames;
}

// The least work that can give the pictures: each distinct keyframe read and decoded once.
bool floorDecode(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* st = fmt->streams[vs];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != vs) fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const std::int64_t step = st->duration / kFrames;
    std::int64_t lastPos = -1;
    int decoded = 0;
    for (int k = 0; k < kFrames; ++k) {
        av_seek_frame(fmt, vs, k * step, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vs && (pkt->flags & AV_PKT_FLAG_KEY)) break;
            av_packet_unref(pkt);
        }
        if (pkt->pos == lastPos) {
            av_packet_unref(pkt);
            ++decoded;
            continue;
        }
        lastPos = pkt->pos;
        avcodec_send_packet(ctx, pkt);
        avcodec_send_packet(ctx, nullptr);
        av_packet_unref(pkt);
        if (avcodec_receive_frame(ctx, frame) >= 0) ++decoded;
        av_frame_unref(frame);
        avcodec_flush_buffers(ctx);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return decoded == kFrames;
}

std::string clock(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(seconds) / 3600, int(seconds) / 60 % 60,
                  int(seconds) % 60);
    return buf;
}

Run peers(const std::string& path, const Clip& c, const std::string& tmp, bool thumbnailer) {
    Run total;
    total.ok = true;
    for (int k = 0; k < kFrames; ++k) {
        const double t = 2.0 * k;  // 30 s clips: step 2 s
        Run r;
        if (thumbnailer) {
            r = spawn({"ffmpegthumbnailer", "-i", path, "-o", tmp + "/t.png", "-t", clock(t), "-s",
                       std::to_string(c.width / 4)});
        } else {
            r = spawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(t), "-i", path,
                       "-frames:v", "1", "-vf", "scale=iw/4:ih/4", tmp + "/f.png"});
        }
        total.seconds += r.seconds;
        total.cpu += r.cpu;
        total.peakKb = std::max(total.peakKb, r.peakKb);
        total.ok = total.ok && r.ok;
    }
    return total;
}

struct Stats {
    double median = 0;
    double cpu = 0;  // median CPU seconds
    long peakKb = 0;
    bool ok = true;
};

Stats summarise(const std::vector<Run>& runs) {
    std::vector<double> times, cpus;
    Stats s;
    for (const Run& r : runs) {
        s.ok = s.ok && r.ok;
        s.peakKb = std::max(s.peakKb, r.peakKb);
        times.push_back(r.seconds);
        cpus.push_back(r.cpu);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpus.begin(), cpus.end());
    s.median = times[times.size() / 2];
    s.cpu = cpus[cpus.size() / 2];
    return s;
}

Stats repeat(int reps, const std::function<Run()>& once) {
    std::vector<Run> runs;
    for (int i = 0; i < reps; ++i) runs.push_back(once());
    return summarise(runs);
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 7, peerReps = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
        if (a.rfind("--peer-reps=", 0) == 0) peerReps = std::max(1, std::atoi(a.c_str() + 12));
    }
    const std::string dir = selfDir() + "/clips";
    mkdir(dir.c_str(), 0755);
    char tmpl[] = "/tmp/hovrex-thumbs-XXXXXX";
    const std::string tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
    for (const auto& c : kClips) {
        if (!makeClip(dir, c)) {
            std::fprintf(stderr, "cannot make %s (is ffmpeg installed?)\n", c.name);
            return 1;
        }
    }
    std::printf("\nthumbnail strip: 15 frames at k x trunc(v/15) of a 30 s clip, quarter size\n");
    std::printf("median of %d runs (peers %d runs of 15 processes); peak = largest resident set\n\n",
                reps, peerReps);
    std::printf("%-40s %-12s %10s %8s %10s %8s %9s\n", "clip", "method", "wall ms", "x ours",
                "cpu ms", "x ours", "peak MB");
    bool goals = true;
    for (const auto& c : kClips) {
        const std::string path = dir + "/" + c.name;
        std::vector<std::shared_ptr<ui::Image>> check;
        if (!ours(path, &check) || check.empty() || check[0]->pixelWidth() != c.width / 4) {
            std::fprintf(stderr, "our extraction failed on %s\n", c.name);
            return 1;
        }
        // Ours and the floor alternate, so that a change of machine load hits both alike.
        Stats mine, floor;
        {
            std::vector<Run> a, b;
            for (int i = 0; i < reps; ++i) {
                a.push_back(forked([&] { return ours(path); }));
                b.push_back(forked([&] { return floorDecode(path); }));
            }
            mine = summarise(a);
            floor = summarise(b);
        }
        const Stats thumb = repeat(peerReps, [&] { return peers(path, c, tmp, true); });
        const Stats cli = repeat(peerReps, [&] { return peers(path, c, tmp, false); });
        struct Row {
            const char* name;
            const Stats& s;
        };
        for (const Row& r : {Row{"ours", mine}, Row{"floor", floor}, Row{"thumbnailer", thumb},
                             Row{"ffmpeg", cli}}) {
            std::printf("%-40s %-12s %10.1f %8.2f %10.1f %8.2f %9.1f%s\n", c.label, r.name,
                        r.s.median * 1e3, r.s.median / mine.median, r.s.cpu * 1e3,
                        r.s.cpu / mine.cpu, r.s.peakKb / 1024.0, r.s.ok ? "" : "  (FAILED)");
        }
        const double vsThumb = thumb.median / mine.median, vsFloor = mine.median / floor.median;
        std::printf("  -> wall: %.1fx faster than ffmpegthumbnailer, %.1fx faster than ffmpeg, %.2fx the "
                    "floor (cpu: %.2fx the floor)\n\n",
                    vsThumb, cli.median / mine.median, vsFloor, mine.cpu / floor.cpu);
        if (c.keyint == 60 && c.width == 1920) goals = vsThumb >= 7.0 && vsFloor <= 1.2;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load average during the run: %.1f\n", load[0]);
    std::printf("goals on the heavy 1080p clip (>= 7x ffmpegthumbnailer, <= 1.2x floor): %s\n",
                goals ? "met" : "NOT met");
    std::remove((tmp + "/t.png").c_str());
    std::remove((tmp + "/f.png").c_str());
    rmdir(tmp.c_str());
    return 0;
}
