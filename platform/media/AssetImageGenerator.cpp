#include "platform/media/AssetImageGenerator.h"

#include "platform/media/MediaFile.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace av {

namespace {

void fail(std::string* error, const char* text) {
    if (error) *error = text;
}

int swsColorspace(const AVFrame* f) {
    switch (f->colorspace) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Turns a packed 32-bit picture clockwise by a quarter-turn multiple; dst is sized by the caller.
void rotate(const std::uint8_t* src, std::size_t srcStride, int w, int h, int degrees,
            std::uint8_t* dst, std::size_t dstStride) {
    constexpr int kTile = 32;
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            const int ey = std::min(h, ty + kTile), ex = std::min(w, tx + kTile);
            for (int y = ty; y < ey; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
                for (int x = tx; x < ex; ++x) {
                    int dx, dy;
                    if (degrees == 90) {
                        dx = h - 1 - y;
                        dy = x;
                    } else if (degrees == 180) {
                        dx = w - 1 - x;
                        dy = h - 1 - y;
                    } else {
                        dx = y;
                        dy = w - 1 - x;
                    }
                    reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(dy) * dstStride)[dx] = row[x];
                }
            }
        }
    }
}

}  // namespace

struct AssetImageGenerator::Decoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    AVRational timeBase{0, 1};
    std::int64_t start = 0;

    ~Decoder() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
};

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<URLAsset> asset)
    : asset_(std::move(asset)) {}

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
    std::string why;
    file_ = MediaFile::open(asset_->path(), &why);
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
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    auto d = std::make_unique<Decoder>();
    d->stream = vs;
    d->timeBase = st->time_base;
    d->start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    if (!codec || !(d->ctx = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(d->ctx, st->codecpar) < 0) {
        fail(error, "no decoder for the video track");
        file_.reset();
        return false;
    }
    // One picture at a time, each a keyframe: threads would only add latency here.
    d->ctx->thread_count = 1;
    d->ctx->max_pixels = MediaFile::kMaxPixels;
    d->ctx->pkt_timebase = st->time_base;
    d->ctx->skip_frame = AVDISCARD_NONKEY;
    if (avcodec_open2(d->ctx, codec, nullptr) < 0 || !(d->pkt = av_packet_alloc()) ||
        !(d->frame = av_frame_alloc())) {
        fail(error, "the video decoder does not open");
        file_.reset();
        return false;
    }
    decoder_ = std::move(d);
    return true;
}

std::shared_ptr<ui::Image> AssetImageGenerator::copyCGImageAtTime(MediaTime time,
                                                                  MediaTime* actualTime,
                                                                  std::string* error) {
    if (actualTime) *actualTime = MediaTime::invalid();
    if (!time.isValid()) {
        fail(error, "invalid time");
        return nullptr;
    }
    if (!ensureOpen(error)) return nullptr;
    Decoder& d = *decoder_;
    AVFormatContext* fmt = file_->format();
    const std::int64_t asked =
        av_rescale_q_rnd(std::max<std::int64_t>(0, time.value), AVRational{1, time.timescale},
                         d.timeBase, static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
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
            return nullptr;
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
            return nullptr;
        }
        const std::int64_t pts = d.pkt->pts, dts = d.pkt->dts;
        const bool late = pts != AV_NOPTS_VALUE && pts > target;
        if (!late || attempt >= 3 || d.pkt->pos == lastPos || dts == AV_NOPTS_VALUE ||
            dts == INT64_MIN) {
            break;
        }
        lastPos = d.pkt->pos;
        seekTo = std::min(pts, dts) - 1;
        av_packet_unref(d.pkt);
    }

    const std::int64_t keyPos = d.pkt->pos >= 0 ? d.pkt->pos : d.pkt->dts;
    if (cachedImage_ && keyPos == cachedKeyPos_ && cachedTransformed_ == appliesTransform_) {
        av_packet_unref(d.pkt);
        if (actualTime) *actualTime = cachedActual_;
        return cachedImage_;
    }

    // The keyframe alone, then end-of-stream: the decoder hands the picture out at once instead
    // of holding it back for reordering.
    int rc = avcodec_send_packet(d.ctx, d.pkt);
    av_packet_unref(d.pkt);
    if (rc >= 0) rc = avcodec_send_packet(d.ctx, nullptr);
    bool got = false;
    while (rc >= 0 || rc == AVERROR(EAGAIN)) {
        rc = avcodec_receive_frame(d.ctx, d.frame);
        if (rc >= 0) {
            if (!got && !(d.frame->flags & AV_FRAME_FLAG_CORRUPT) && d.frame->decode_error_flags == 0) {
                got = true;
                break;
            }
            av_frame_unref(d.frame);
        } else {
            break;
        }
    }
    avcodec_flush_buffers(d.ctx);
    if (!got) {
        av_frame_unref(d.frame);
        fail(error, "the keyframe does not decode");
        return nullptr;
    }
    ++decoded_;
    std::int64_t shown = d.frame->best_effort_timestamp;
    if (shown == AV_NOPTS_VALUE) shown = d.frame->pts;
    if (shown == AV_NOPTS_VALUE) shown = d.start;
    shown = std::max<std::int64_t>(0, shown - d.start);
    auto image = convert(d.frame, error);
    av_frame_unref(d.frame);
    if (!image) return nullptr;
    if (d.timeBase.num != 1) {
        shown = av_rescale_q(shown, d.timeBase, AVRational{1, AV_TIME_BASE});
    }
    cachedImage_ = image;
    cachedKeyPos_ = keyPos;
    cachedActual_ = MediaTime::make(shown, d.timeBase.num == 1 ? d.timeBase.den : AV_TIME_BASE);
    cachedTransformed_ = appliesTransform_;
    if (actualTime) *actualTime = cachedActual_;
    return image;
}

std::shared_ptr<ui::Image> AssetImageGenerator::convert(const void* framePtr, std::string* error) {
    const auto* f = static_cast<const AVFrame*>(framePtr);
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > MediaFile::kMaxSide || h > MediaFile::kMaxSide ||
        static_cast<std::int64_t>(w) * h > MediaFile::kMaxPixels) {
        fail(error, "picture size out of range");
        return nullptr;
    }
    Decoder& d = *decoder_;
    d.sws = sws_getCachedContext(d.sws, w, h, static_cast<AVPixelFormat>(f->format), w, h,
                                 AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.sws) {
        fail(error, "unsupported pixel format");
        return nullptr;
    }
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(d.sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* coeffs = sws_getCoefficients(swsColorspace(f));
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
        sws_setColorspaceDetails(d.sws, coeffs, fullRange, coeffs, 1, brightness, contrast,
                                 saturation);
    }
    const int turn = appliesTransform_ ? file_->rotation() : 0;
    if (turn == 0) {
        // Straight into the image's own rows (64-byte aligned, so the converter stays on its
        // vector path): no copy of the picture.
        auto image = ui::Image::filledBy(w, h, [&](std::uint8_t* pixels, std::size_t stride) {
            std::uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
            int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
            return sws_scale(d.sws, f->data, f->linesize, 0, h, dst, dstStride) == h;
        });
        if (!image) fail(error, "colour conversion failed");
        return image;
    }
    const std::size_t stride = (static_cast<std::size_t>(w) * 4 + 63) & ~std::size_t{63};
    rgb_.resize(stride * h);
    std::uint8_t* dst[4] = {rgb_.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(d.sws, f->data, f->linesize, 0, h, dst, dstStride) != h) {
        fail(error, "colour conversion failed");
        return nullptr;
    }
    const int ow = turn == 180 ? w : h, oh = turn == 180 ? h : w;
    return ui::Image::filledBy(ow, oh, [&](std::uint8_t* pixels, std::size_t outStride) {
        rotate(rgb_.data(), stride, w, h, turn, pixels, outStride);
        return true;
    });
}

}  // namespace av
