// The editor's thumbnail strip, side by side with peer tools on the same files, in one run:
//   ours         the editor's own extraction (HXEVideoEditorViewController::getThumbnails)
//   floor        the same 15 keyframes decoded on one thread, each distinct one once, each turned
//                into a quarter-size picture that is kept, as the strip keeps its 15; it seeks to
//                the same exact times as ours, so both decode the same keyframes
//   thumbnailer  ffmpegthumbnailer, 15 runs, one per time, quarter width (its own seek, which
//                has no exact mode and lands near the keyframe)
//   ffmpeg       the ffmpeg command line, 15 runs, keyframe seek (-noaccurate_seek before -i)
// Every timed run is a fresh process (its own start-up and cold caches), all pinned with taskset
// to the same cores; wall time, CPU and peak resident set (whole process) come from the kernel
// (wait4). Seek times come from each clip's own length. Clips are made by the build
// (bench_clips). Prints medians, ratios and each clip's goals, met or short.
//   bench_thumbs_extract [--reps=N] [--peer-reps=N]
#include "bench/BenchProcess.h"
#include "editor/HXEVideoEditorViewController.h"
#include "platform/foundation/Url.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::pinned;
using bench::pinnedCores;
using bench::Stats;
using bench::summarise;

// One row of the test set. The width is that of the upright picture, so the portrait clip, 1080
// wide, must give pictures 270 wide.
struct Clip {
    const char* name;
    const char* label;
    int width, height;  // upright
    // Which ratio to the floor main judges: the first two bound wall time, Memory bounds the peak
    // resident set and None sets no bound against the floor.
    enum Goal { Parallel, LongKeyframes, Memory, None } goal;
};

const Clip kClips[] = {
    {"thumbs_1080p_k2.mp4", "1920x1080, keyframe every 2 s", 1920, 1080, Clip::Parallel},
    {"thumbs_1080p_k10.mp4", "1920x1080, keyframe every 10 s", 1920, 1080, Clip::LongKeyframes},
    {"thumbs_portrait_k2.mp4", "1080x1920 portrait, keyframe 2 s", 1080, 1920, Clip::Parallel},
    {"thumbs_2160p_k2.mp4", "3840x2160, keyframe every 2 s", 3840, 2160, Clip::Memory},
    {"thumbs_wide_k2.mp4", "1136x640, keyframe every 2 s", 1136, 640, Clip::None},
};

std::vector<av::MediaTime> thumbnailTimes(const std::string& path) {
    return HXEVideoEditorViewController::thumbnailTimes(
        av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path))->duration());
}

std::vector<double> thumbnailSeconds(const std::string& path) {
    std::vector<double> out;
    for (const auto& t : thumbnailTimes(path)) out.push_back(t.seconds());
    return out;
}

// --- the child processes' work ------------------------------------------------------------------

int runOurs(const std::string& path, int width) {
    // The result travels back as the exit code. The count is tested first, so images[0] is not
    // touched when the list is empty.
    const auto images = HXEVideoEditorViewController::getThumbnails(path);
    return images.size() == 15 && images[0]->pixelWidth() == width / 4 ? 0 : 1;
}

// The least work that gives the pictures: each distinct keyframe read and decoded once.
int runFloor(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 1;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vs < 0) return 1;
    AVStream* st = fmt->streams[vs];
    // Probing decodes a picture; an MP4 header says enough without it.
    if (st->codecpar->width <= 0 && avformat_find_stream_info(fmt, nullptr) < 0) return 1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != vs) fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t lastPos = -1;
    int decoded = 0;
    // The strip's pictures: quarter size, 32-bit pixels, all kept to the end.
    std::vector<std::vector<std::uint8_t>> kept;
    SwsContext* sws = nullptr;
    auto keep = [&]() {
        const int w = std::max(1, frame->width / 4), h = std::max(1, frame->height / 4);
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                   AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
        if (!sws) return;
        kept.emplace_back(static_cast<std::size_t>(w) * h * 4);
        std::uint8_t* dst[1] = {kept.back().data()};
        const int stride[1] = {w * 4};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    };
    const std::int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    bool shownInTime = true;
    for (const av::MediaTime& t : thumbnailTimes(path)) {
        // The asked time in the track's own units, exactly (seconds as a double land a tick early
        // on whole keyframe times, and the floor would then decode the keyframe before).
        const std::int64_t target = start + av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, st->time_base,
                                                             AV_ROUND_DOWN);
        av_seek_frame(fmt, vs, target, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == vs && (pkt->flags & AV_PKT_FLAG_KEY)) break;
            av_packet_unref(pkt);
        }
        shownInTime = shownInTime && pkt->pts != AV_NOPTS_VALUE && pkt->pts <= target;
        if (pkt->pos == lastPos) {
            av_packet_unref(pkt);
            ++decoded;
            continue;
        }
        lastPos = pkt->pos;
        avcodec_send_packet(ctx, pkt);
        avcodec_send_packet(ctx, nullptr);
        av_packet_unref(pkt);
        if (avcodec_receive_frame(ctx, frame) >= 0) {
            ++decoded;
            keep();
        }
        av_frame_unref(frame);
        avcodec_flush_buffers(ctx);
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    // Like for like with ours: every picture is the keyframe shown at or before its time.
    return decoded == 15 && !kept.empty() && shownInTime ? 0 : 1;
}

// --- the parent ---------------------------------------------------------------------------------

std::string clockText(double seconds) {
    char buf[32];
    // Whole seconds only, the fraction is cut off: 3725.9 gives 01:02:05.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(seconds) / 3600, int(seconds) / 60 % 60, int(seconds) % 60);
    return buf;
}


// Makes one strip with a peer tool, one process per time. The processes run one after another, so
// their times add up while the peak is the largest single one, and one failure marks the whole
// strip as failed.
bench::Run peers(const std::string& cores, const std::string& path, const Clip& c, const std::string& tmp,
                 bool thumbnailer) {
    bench::Run total;
    total.ok = true;
    for (double t : thumbnailSeconds(path)) {
        char ss[32];
        std::snprintf(ss, sizeof ss, "%.3f", t);
        // Each process overwrites the same picture file, which -y lets ffmpeg do without asking.
        // Only ffmpeg gets the time in milliseconds; ffmpegthumbnailer gets it as a clock text.
        const bench::Run r =
            thumbnailer ? bench::spawn(pinned(cores, {"ffmpegthumbnailer", "-i", path, "-o", tmp + "/t.png", "-t",
                                                      clockText(t), "-s", std::to_string(c.width / 4)}))
                        : bench::spawn(pinned(cores, {"ffmpeg", "-nostdin", "-v", "error", "-y", "-noaccurate_seek",
                                                      "-ss", ss, "-i", path, "-frames:v", "1", "-vf",
                                                      "scale=iw/4:ih/4", tmp + "/f.png"}));
        total.seconds += r.seconds;
        total.cpu += r.cpu;
        total.peakKb = std::max(total.peakKb, r.peakKb);
        total.ok = total.ok && r.ok;
    }
    return total;
}


}  // namespace


int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--ours") return runOurs(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::string(argv[1]) == "--floor") return runFloor(argv[2]);
    int reps = 5, peerReps = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
        if (a.rfind("--peer-reps=", 0) == 0) peerReps = std::max(1, std::atoi(a.c_str() + 12));
    }
    const std::string self = bench::selfDir() + "/bench_thumbs_extract";
    const std::string dir = bench::selfDir() + "/clips";
    char tmpl[] = "/tmp/hovrex-thumbs-XXXXXX";
    const std::string tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
    int ncores = 0;
    const std::string cores = pinnedCores(&ncores);
    std::printf("thumbnail strip: 15 frames at k x trunc(v/15) of each clip's length, quarter size\n");
    std::printf("every run a fresh process pinned to cores %s (%d); median of %d runs (peers: %d runs of 15 "
                "processes, times summed); peak = largest resident set of a whole process (wait4)\n",
                cores.c_str(), ncores, reps, peerReps);
    std::printf("all seek to keyframes: ours and floor by design, ffmpeg with -noaccurate_seek, "
                "ffmpegthumbnailer by its own seek\n\n");
    std::printf("%-34s %-12s %9s %8s %9s %8s %8s %8s\n", "clip", "method", "wall ms", "x floor", "cpu ms",
                "x floor", "peak MB", "x floor");
    bool allMet = true;
    for (const auto& c : kClips) {
        const std::string path = dir + "/" + c.name;
        if (access(path.c_str(), R_OK) != 0) {
            std::printf("%-34s missing (%s): build the bench_clips target\n", c.label, path.c_str());
            allMet = false;
            continue;
        }
        // Ours and the floor alternate, so that a change of machine load hits both alike.
        std::vector<bench::Run> a, b;
        for (int i = 0; i < reps; ++i) {
            a.push_back(bench::spawn(pinned(cores, {self, "--ours", path, std::to_string(c.width)})));
            b.push_back(bench::spawn(pinned(cores, {self, "--floor", path})));
        }
        const Stats mine = summarise(a), floor = summarise(b);
        std::vector<bench::Run> t, f;
        for (int i = 0; i < peerReps; ++i) {
            t.push_back(peers(cores, path, c, tmp, true));
            f.push_back(peers(cores, path, c, tmp, false));
        }
        const Stats thumb = summarise(t), cli = summarise(f);
        struct Row {
            const char* name;
            const Stats& s;
        };
        for (const Row& r : {Row{"ours", mine}, Row{"floor", floor}, Row{"thumbnailer", thumb}, Row{"ffmpeg", cli}})
            std::printf("%-34s %-12s %9.1f %8.2f %9.1f %8.2f %8.1f %8.2f%s\n", c.label, r.name, r.s.median * 1e3,
                        r.s.median / floor.median, r.s.cpu * 1e3, r.s.cpu / floor.cpu, r.s.peakKb / 1024.0,
                        static_cast<double>(r.s.peakKb) / floor.peakKb, r.s.ok ? "" : "  (FAILED)");
        const double wall = mine.median / floor.median;
        const double memory = static_cast<double>(mine.peakKb) / floor.peakKb;
        std::string goal;
        bool met = mine.ok;
        switch (c.goal) {
            case Clip::Parallel:
                goal = "wall <= 0.40x floor";
                met = met && wall <= 0.40;
                break;
            case Clip::LongKeyframes:
                goal = "wall <= 1.00x floor";
                met = met && wall <= 1.00;
                break;
            case Clip::Memory:
                goal = "peak <= 1.30x floor";
                met = met && memory <= 1.30;
                break;
            case Clip::None: goal = "none beyond running"; break;
        }
        // On every clip: well ahead of the usual tool.
        const double ahead = thumb.median / mine.median;
        goal += ", >= 8x faster than ffmpegthumbnailer";
        met = met && thumb.ok && ahead >= 8;
        std::printf("  -> ours %.2fx the floor's wall, %.2fx its peak; %.1fx faster than ffmpegthumbnailer, "
                    "%.1fx than ffmpeg. goal %s: %s\n\n",
                    wall, memory, thumb.median / mine.median, cli.median / mine.median, goal.c_str(),
                    met ? "met" : "*** SHORT ***");
        allMet = allMet && met;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load average during the run: %.1f\n", load[0]);
    std::printf("%s\n", allMet ? "strip: all goals met on every clip" : "strip: *** SHORT *** of a goal on some clip");
    std::remove((tmp + "/t.png").c_str());
    std::remove((tmp + "/f.png").c_str());
    rmdir(tmp.c_str());
    return allMet ? 0 : 1;
}
