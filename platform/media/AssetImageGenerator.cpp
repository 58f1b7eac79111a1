#include "platform/media/AssetImageGenerator.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MediaFile.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>

namespace av {

namespace {

void fail(std::string* error, const char* text) {
    if (error) *error = text;
}

// A keyframe decoder of its own: one picture at a time, each a keyframe, so FFmpeg's threads
// would only add latency here.
AVCodecContext* openKeyframeDecoder(const AVCodecParameters* par, AVRational timeBase) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx) return nullptr;
    ctx->thread_count = 1;
    if (avcodec_parameters_to_context(ctx, par) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->max_pixels = MediaFile::kMaxPixels;
    ctx->pkt_timebase = timeBase;
    ctx->skip_frame = AVDISCARD_NONKEY;
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

// The keyframe alone, then end-of-stream: the decoder hands the picture out at once instead of
// holding it back for reordering. True with an undamaged picture in `frame`.
bool decodeKeyframe(AVCodecContext* ctx, const AVPacket* pkt, AVFrame* frame) {
    int rc = avcodec_send_packet(ctx, pkt);
    if (rc >= 0) rc = avcodec_send_packet(ctx, nullptr);
    bool got = false;
    while (rc >= 0 || rc == AVERROR(EAGAIN)) {
        rc = avcodec_receive_frame(ctx, frame);
        if (rc < 0) break;
        if (!(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->decode_error_flags == 0) {
            got = true;
            break;
        }
        av_frame_unref(frame);
    }
    avcodec_flush_buffers(ctx);
    if (!got) av_frame_unref(frame);
    return got;
}

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

}  // namespace

struct AssetImageGenerator::Decoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    FrameConverter converter;
    int stream = -1;
    AVRational timeBase{0, 1};
    std::int64_t start = 0;

    ~Decoder() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
};

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<URLAsset> asset) : asset_(std::move(asset)) {}

AssetImageGenerator::~AssetImageGenerator() = default;

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(
    std::shared_ptr<URLAsset> asset) {
    if (!asset) return nullptr;
    return std::make_shared<AssetImageGenerator>(std::move(asset));
}

bool AssetImageGenerator::ensureOpen(std::string* error) {
    if (decoder_) return true;
    if (openTried_) {
        fail(error, "the asset cannot be read");
        return false;
    }
    openTried_ = true;
    if (!asset_->isReadable() || !asset_->hasVideo()) {
        fail(error, "the asset has no readable video track");
        return false;
    }
    // The asset read the header already; its open file is taken over rather than opened again.
    file_ = asset_->takeOpenedFile();
    if (!file_) file_ = MediaFile::open(asset_->path());
    if (!file_ || file_->videoStream() < 0) {
        fail(error, "the asset has no readable video track");
        file_.reset();
        return false;
    }
    AVFormatContext* fmt = file_->format();
    const int vs = file_->videoStream();
    // Only the video track is read; the demuxer then skips the other tracks' data.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != vs) fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream* st = fmt->streams[vs];
    auto d = std::make_unique<Decoder>();
    d->stream = vs;
    d->timeBase = st->time_base;
    d->start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    if (!(d->ctx = openKeyframeDecoder(st->codecpar, st->time_base)) || !(d->pkt = av_packet_alloc()) || !(d->frame = av_frame_alloc())) {
        fail(error, "the video decoder does not open");
        file_.reset();
        return false;
    }
    decoder_ = std::move(d);
    return true;
}

bool AssetImageGenerator::readKeyframe(MediaTime time, std::string* error) {
    Decoder& d = *decoder_;
    AVFormatContext* fmt = file_->format();
    const std::int64_t asked =
        av_rescale_q_rnd(std::max<std::int64_t>(0, time.value), AVRational{1, time.timescale}, d.timeBase,
                         static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
    const std::int64_t target = asked > INT64_MAX - d.start ? INT64_MAX : asked + d.start;
    file_->armDeadline(MediaFile::kCallDeadline);

    // The index is ordered by decoding time, which runs ahead of the showing time when frames are
    // reordered; step back while the keyframe found would be shown after the asked time.
    std::int64_t seekTo = target;
    std::int64_t lastPos = -2;
    for (int attempt = 0;; ++attempt) {
        if (av_seek_frame(fmt, d.stream, seekTo, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(fmt, d.stream, INT64_MIN, seekTo, INT64_MAX, 0) < 0) {
            fail(error, file_->timedOut() ? "timed out" : "cannot seek");
            return false;
        }
        av_packet_unref(d.pkt);
        bool found = false;
        while (av_read_frame(fmt, d.pkt) >= 0) {
            if (d.pkt->stream_index == d.stream && (d.pkt->flags & AV_PKT_FLAG_CORRUPT)) break;
            if (d.pkt->stream_index == d.stream && (d.pkt->flags & AV_PKT_FLAG_KEY)) {
                found = true;
                break;
            }
            av_packet_unref(d.pkt);
        }
        if (!found) {
            av_packet_unref(d.pkt);
            fail(error, file_->timedOut() ? "timed out" : "no keyframe to show");
            return false;
        }
        const std::int64_t pts = d.pkt->pts, dts = d.pkt->dts;
        const bool late = pts != AV_NOPTS_VALUE && pts > target;
        if (!late || attempt >= 3 || d.pkt->pos == lastPos || dts == AV_NOPTS_VALUE || dts == INT64_MIN) break;
        lastPos = d.pkt->pos;
        seekTo = std::min(pts, dts) - 1;
        av_packet_unref(d.pkt);
    }
    return true;
}

std::int64_t AssetImageGenerator::keyframePlace() const {
    const AVPacket* pkt = decoder_->pkt;
    return pkt->pos >= 0 ? pkt->pos : pkt->dts;
}

MediaTime AssetImageGenerator::shownTime(const AVFrame* frame) const {
    const Decoder& d = *decoder_;
    std::int64_t shown = frame->best_effort_timestamp;
    if (shown == AV_NOPTS_VALUE) shown = frame->pts;
    if (shown == AV_NOPTS_VALUE) shown = d.start;
    shown = std::max<std::int64_t>(0, shown - d.start);
    if (d.timeBase.num != 1) return MediaTime::make(av_rescale_q(shown, d.timeBase, AVRational{1, AV_TIME_BASE}), AV_TIME_BASE);
    return MediaTime::make(shown, d.timeBase.den);
}

std::shared_ptr<ui::Image> AssetImageGenerator::copyCGImageAtTime(MediaTime time, MediaTime* actualTime,
                                                                  std::string* error) {
    if (actualTime) *actualTime = MediaTime::invalid();
    if (!time.isValid()) {
        fail(error, "invalid time");
        return nullptr;
    }
    if (!ensureOpen(error) || !readKeyframe(time, error)) return nullptr;
    Decoder& d = *decoder_;
    const std::int64_t keyPos = keyframePlace();
    if (cachedImage_ && keyPos == cachedKeyPos_ && cachedTransformed_ == appliesTransform_) {
        av_packet_unref(d.pkt);
        if (actualTime) *actualTime = cachedActual_;
        return cachedImage_;
    }
    const bool got = decodeKeyframe(d.ctx, d.pkt, d.frame);
    av_packet_unref(d.pkt);
    if (!got) {
        fail(error, "the keyframe does not decode");
        return nullptr;
    }
    ++decoded_;
    const MediaTime shown = shownTime(d.frame);
    auto image = d.converter.convert(d.frame, appliesTransform_ ? file_->rotation() : 0, 0, 0, 1.0, error);
    av_frame_unref(d.frame);
    if (!image) return nullptr;
    cachedImage_ = image;
    cachedKeyPos_ = keyPos;
    cachedActual_ = shown;
    cachedTransformed_ = appliesTransform_;
    if (actualTime) *actualTime = cachedActual_;
    return image;
}

int AssetImageGenerator::poolSize(int keyframes) const {
    const int cores = fnd::ProcessInfo::activeProcessorCount();
    int n = std::min({kMaxDecoders, cores, std::max(1, keyframes)});
    // Each decoder holds about two full-size pictures while it works; big pictures get fewer.
    const std::int64_t pixels = static_cast<std::int64_t>(file_->width()) * file_->height();
    if (pixels > 0) n = std::clamp(static_cast<int>(kPoolPixelBudget / pixels), 1, n);
    return n;
}

std::vector<std::shared_ptr<ui::Image>> AssetImageGenerator::copyCGImagesAtTimes(
    const std::vector<MediaTime>& times, double sizeFactor, const std::function<bool()>& cancelled) {
    std::vector<std::shared_ptr<ui::Image>> out(times.size());
    if (times.empty() || !ensureOpen(nullptr) || !(sizeFactor > 0) || !std::isfinite(sizeFactor)) return out;

    // A worker per decoder, each with its own codec context: the file is read here, once, in
    // time order, and the distinct keyframes are decoded side by side.
    struct Worker {
        AVCodecContext* ctx = nullptr;
        AVFrame* frame = nullptr;
        FrameConverter converter;
        ~Worker() {
            av_frame_free(&frame);
            avcodec_free_context(&ctx);
        }
    };
    struct Job {
        std::shared_ptr<AVPacket> packet;
        std::shared_ptr<ui::Image> image;  // written by the job's worker only
    };
    // The workers read their own copy of the stream's parameters while the demuxer goes on here.
    const AVStream* st = file_->stream(decoder_->stream);
    std::shared_ptr<const AVCodecParameters> par(avcodec_parameters_alloc(), ParametersFree{});
    if (!par || avcodec_parameters_copy(const_cast<AVCodecParameters*>(par.get()), st->codecpar) < 0) return out;
    const AVRational timeBase = st->time_base;
    const int rotation = appliesTransform_ ? file_->rotation() : 0;
    int uw = 0, uh = 0;
    FrameConverter::uprightSize(file_->width(), file_->height(), rotation, &uw, &uh);
    const int ow = std::max(1, static_cast<int>(std::lround(uw * sizeFactor)));
    const int oh = std::max(1, static_cast<int>(std::lround(uh * sizeFactor)));

    // Jobs go to whichever worker frees up first: each takes the next job in file order as it
    // finishes one, waiting (without a lock) while the reader here has not published it yet.
    // One slot per time at most, so the slots never move while workers read them.
    std::vector<std::shared_ptr<Job>> jobs(times.size());
    std::atomic<int> published{0};  // jobs ready; kClosed once no more will come
    std::atomic<int> taken{0};
    std::atomic<int> finished{0};  // jobs whose packet has been let go
    constexpr int kClosed = 1 << 30;
    const int decoders = poolSize(static_cast<int>(times.size()));
    // The reader stays at most this many packets ahead of the decoders: one at work for each
    // and one more waiting keeps them busy, and a 4K keyframe is a megabyte or two.
    const int ahead = decoders + 1;
    std::vector<std::shared_ptr<fnd::DispatchQueue>> queues;
    for (int i = 0; i < decoders; ++i) {
        queues.push_back(fnd::DispatchQueue::create("AssetImageGenerator"));
        queues.back()->async([&jobs, &published, &taken, &finished, par, timeBase, rotation, ow, oh] {
            Worker wk;
            for (;;) {
                const int n = taken.fetch_add(1);
                int p = published.load(std::memory_order_acquire);
                while ((p & ~kClosed) <= n && !(p & kClosed)) {
                    published.wait(p, std::memory_order_acquire);
                    p = published.load(std::memory_order_acquire);
                }
                if ((p & ~kClosed) <= n) return;
                Job& job = *jobs[static_cast<std::size_t>(n)];
                // A decoder that does not open leaves its jobs without a picture but still
                // lets their packets go, so the reader never waits on it.
                if (!wk.ctx) wk.ctx = openKeyframeDecoder(par.get(), timeBase);
                if (!wk.frame) wk.frame = av_frame_alloc();
                if (wk.ctx && wk.frame && decodeKeyframe(wk.ctx, job.packet.get(), wk.frame))
                    job.image = wk.converter.convert(wk.frame, rotation, ow, oh);
                if (wk.frame) av_frame_unref(wk.frame);
                job.packet.reset();
                finished.fetch_add(1, std::memory_order_release);
                finished.notify_one();
            }
        });
    }
    int count = 0;
    std::vector<int> jobOf(times.size(), -1);
    std::int64_t lastPos = -1;
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (cancelled && cancelled()) break;
        for (int f = finished.load(std::memory_order_acquire); count - f >= ahead;
             f = finished.load(std::memory_order_acquire))
            finished.wait(f, std::memory_order_acquire);
        if (!times[k].isValid() || !readKeyframe(times[k], nullptr)) continue;
        const std::int64_t pos = keyframePlace();
        if (count > 0 && pos == lastPos) {
            // The same keyframe as the time before: one decode serves both.
            av_packet_unref(decoder_->pkt);
            jobOf[k] = count - 1;
            continue;
        }
        lastPos = pos;
        auto job = std::make_shared<Job>();
        job->packet = std::shared_ptr<AVPacket>(av_packet_alloc(), PacketFree{});
        if (!job->packet) break;
        av_packet_move_ref(job->packet.get(), decoder_->pkt);
        jobOf[k] = count;
        jobs[static_cast<std::size_t>(count)] = job;
        published.store(++count, std::memory_order_release);
        published.notify_all();
    }
    published.store(count | kClosed, std::memory_order_release);
    published.notify_all();
    for (auto& q : queues) q->waitUntilIdle();
    queues.clear();
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (jobOf[k] < 0) continue;
        const auto& job = jobs[static_cast<std::size_t>(jobOf[k])];
        out[k] = job->image;
        if (job->image && (k == 0 || jobOf[k - 1] != jobOf[k])) ++decoded_;
    }
    return out;
}

}  // namespace av
