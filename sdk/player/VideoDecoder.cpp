#include "sdk/player/VideoDecoder.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/FrameConverter.h"
#include "platform/media/MediaFile.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sdk {

namespace {

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
    bool open(AVStream* st, int threads) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || !(ctx = avcodec_alloc_context3(codec)) ||
            avcodec_parameters_to_context(ctx, st->codecpar) < 0)
            return false;
        ctx->thread_count = threads;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        ctx->max_pixels = av::MediaFile::kMaxPixels;
        ctx->pkt_timebase = st->time_base;
        return avcodec_open2(ctx, codec, nullptr) >= 0;
    }
};

}  // namespace

struct VideoDecoder::Impl {
    std::unique_ptr<av::MediaFile> file;
    Codec codec;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    av::FrameConverter converter;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::int64_t start = 0;
    std::int64_t fedDts = AV_NOPTS_VALUE;  // of the last picture packet sent to the decoder
    std::int64_t keyLag = AV_NOPTS_VALUE;  // a keyframe's showing time less its decoding time

    void learnLag(const AVPacket* p) {
        if ((p->flags & AV_PKT_FLAG_KEY) && p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && p->pts >= p->dts)
            keyLag = p->pts - p->dts;
    }
    bool draining = false;

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    double seconds(std::int64_t ts) const {
        if (ts == AV_NOPTS_VALUE) return 0;
        return std::max(0.0, (static_cast<double>(ts) - static_cast<double>(start)) * av_q2d(timeBase));
    }
};

VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string* error) {
    std::string why;
    auto file = av::MediaFile::open(path, &why);
    if (!file) {
        fail(error, why.empty() ? "the clip cannot be opened" : why);
        return nullptr;
    }
    if (file->videoStream() < 0) {
        fail(error, "the clip has no video track");
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> d(new VideoDecoder);
    d->impl_ = std::make_unique<Impl>();
    Impl& m = *d->impl_;
    if (!m.pkt || !m.frame) {
        fail(error, "out of memory");
        return nullptr;
    }
    AVFormatContext* fmt = file->format();
    m.stream = file->videoStream();
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != m.stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = fmt->streams[m.stream];
    m.timeBase = st->time_base;
    m.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    // Frame threads: a 1080p60 or 4K30 clip needs several cores' worth of decoding to keep up.
    const int cores = fnd::ProcessInfo::activeProcessorCount();
    if (!m.codec.open(st, std::min(kMaxThreads, cores))) {
        fail(error, "no decoder for the video track");
        return nullptr;
    }
    d->path_ = path;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) d->frameInterval_ = av_q2d(av_inv_q(rate));
    d->duration_ = std::max(0.0, file->duration().seconds());
    d->rotation_ = file->rotation();
    av::FrameConverter::uprightSize(file->width(), file->height(), d->rotation_, &d->width_, &d->height_);
    m.file = std::move(file);
    return d;
}

std::shared_ptr<const ui::Image> VideoDecoder::convert() {
    Impl& m = *impl_;
    int w = target_.width, h = target_.height;
    if (w <= 0 || h <= 0) {
        const double k = std::min(1.0, static_cast<double>(kMaxFrameSide) / std::max(width_, height_));
        w = std::max(1, static_cast<int>(std::lround(width_ * k)));
        h = std::max(1, static_cast<int>(std::lround(height_ * k)));
    }
    return m.converter.convert(m.frame, rotation_, w, h, target_.scale > 0 ? target_.scale : 1.0);
}

void VideoDecoder::leaveOutUnreferenced(bool on) {
    if (leavingOut_ == on) return;
    leavingOut_ = on;
    // Read by the decoder (each frame thread too) with every packet sent.
    impl_->codec.ctx->skip_frame = on ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
}

bool VideoDecoder::jumpTowards(double time) {
    Impl& m = *impl_;
    AVStream* st = m.file->format()->streams[m.stream];
    const double tick = frameInterval_ > 0 ? frameInterval_ : interval_;
    if (!(tick > 0) || lastTime_ < 0) return false;
    const std::int64_t ticks = fnd::saturatingCast<std::int64_t>(std::floor(time / av_q2d(m.timeBase)));
    std::int64_t target = 0;
    if (__builtin_add_overflow(m.start, ticks, &target)) return false;
    if (m.fedDts == AV_NOPTS_VALUE || m.keyLag == AV_NOPTS_VALUE) return false;
    // The index holds decoding times; a keyframe is shown keyLag after it decodes, and seeking
    // takes showing times. The keyframe shown at or before `time`:
    const int at = av_index_search_timestamp(st, target - m.keyLag, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* key = at >= 0 ? avformat_index_get_entry(st, at) : nullptr;
    if (!key) return false;
    // It is ahead only when it decodes after the last packet fed.
    const double ahead = static_cast<double>(key->timestamp - m.fedDts) * av_q2d(m.timeBase);
    if (ahead < 2 * tick) return false;
    if (av_seek_frame(m.file->format(), m.stream, key->timestamp + m.keyLag, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(m.codec.ctx);
    m.draining = false;
    // The pictures between the last one fed and the keyframe are never decoded.
    skipped_ += std::max(0, static_cast<int>(std::lround(ahead / tick)) - 1);
    m.fedDts = AV_NOPTS_VALUE;
    lastTime_ = -1;
    return true;
}

std::optional<VideoDecoder::Frame> VideoDecoder::receive(double dropBefore, bool seeking) {
    Impl& m = *impl_;
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        const int rc = avcodec_receive_frame(m.codec.ctx, m.frame);
        if (rc >= 0) {
            const bool broken = (m.frame->flags & AV_FRAME_FLAG_CORRUPT) || m.frame->decode_error_flags;
            std::int64_t ts = m.frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = m.frame->pts;
            Frame out;
            out.time = m.seconds(ts);
            const double tick = frameInterval_ > 0 ? frameInterval_ : interval_;
            // Pictures left out unreferenced show as a gap in the times.
            if (!seeking && lastTime_ >= 0 && tick > 0 && out.time - lastTime_ > 1.5 * tick)
                skipped_ += static_cast<int>(std::lround((out.time - lastTime_) / tick)) - 1;
            if (out.time > lastTime_ && lastTime_ >= 0) interval_ = out.time - lastTime_;
            const bool first = lastTime_ < 0;
            lastTime_ = out.time;
            // Late only when the next picture is due too: the latest due one is still shown.
            bool late = seeking ? out.time < dropBefore : !first && tick > 0 && out.time + tick <= dropBefore;
            bool jumped = false;
            if (!seeking) {
                behind_ = late;
                leaveOutUnreferenced(late);
                // A late picture: decoding moves on to a keyframe nearer the clock when there is
                // one; else, past the budget, the late picture is shown all the same, so that
                // the picture moves while decoding cannot keep up.
                if (late) jumped = jumpTowards(dropBefore);
                if (late && !jumped &&
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() > lateBudget_)
                    late = false;
            }
            if (late) ++dropped_;
            if (!broken && !late) out.image = convert();
            av_frame_unref(m.frame);
            if (out.image) return out;
            continue;  // a late or damaged picture is skipped, the next one may be fine
        }
        if (rc == AVERROR_EOF) {
            eof_ = true;
            return std::nullopt;
        }
        if (rc != AVERROR(EAGAIN)) {
            eof_ = true;
            return std::nullopt;
        }
        if (m.draining) {
            eof_ = true;
            return std::nullopt;
        }
        // Feed the next packet of the video track, or start draining at the end of the file.
        bool fed = false;
        while (!fed) {
            const int r = av_read_frame(m.file->format(), m.pkt);
            if (r < 0) {
                avcodec_send_packet(m.codec.ctx, nullptr);
                m.draining = true;
                break;
            }
            if (m.pkt->stream_index == m.stream) {
                if (m.pkt->dts != AV_NOPTS_VALUE) m.fedDts = m.pkt->dts;
                m.learnLag(m.pkt);
                const int s = avcodec_send_packet(m.codec.ctx, m.pkt);
                fed = s >= 0 || s == AVERROR(EAGAIN);
                if (s < 0 && s != AVERROR(EAGAIN)) {
                    // An undecodable packet: drop it and carry on with the next.
                    fed = false;
                }
            }
            av_packet_unref(m.pkt);
        }
    }
}

std::optional<VideoDecoder::Frame> VideoDecoder::next(double dropBefore) {
    if (eof_) return std::nullopt;
    return receive(dropBefore, false);
}

std::optional<VideoDecoder::Frame> VideoDecoder::seek(double seconds) {
    Impl& m = *impl_;
    seconds = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    // A file's time base and start are outside values: 2^63-1 ticks of 1/(2^31-1) s do not fit
    // back into an integer once divided and added, so both steps saturate.
    const std::int64_t ticks = fnd::saturatingCast<std::int64_t>(std::floor(seconds / av_q2d(m.timeBase)));
    std::int64_t target = 0;
    if (__builtin_add_overflow(m.start, ticks, &target)) target = ticks < 0 ? INT64_MIN : INT64_MAX;
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    if (av_seek_frame(m.file->format(), m.stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m.file->format(), m.stream, m.start, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;
    avcodec_flush_buffers(m.codec.ctx);
    m.fedDts = AV_NOPTS_VALUE;
    leaveOutUnreferenced(false);
    behind_ = false;
    m.draining = false;
    eof_ = false;
    lastTime_ = -1;
    // Decode forward from the keyframe to the first picture at or after the asked time, converting
    // only that one; half a millisecond of slack absorbs the rounding of time bases.
    const int dropped = dropped_;
    auto f = receive(seconds - 0.0005, true);
    dropped_ = dropped;
    if (f || seconds <= 0) return f;
    // Past the last picture: the last one it is.
    if (av_seek_frame(m.file->format(), m.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
    avcodec_flush_buffers(m.codec.ctx);
    m.draining = false;
    eof_ = false;
    std::optional<Frame> last;
    while (auto g = receive(-1, true)) last = std::move(g);
    return last;
}

struct VideoDecoder::SoundStream::Impl {
    std::unique_ptr<av::MediaFile> file;
    Codec codec;
    SwrContext* swr = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1, channels = 0;
    AVRational timeBase{1, 1};
    std::int64_t start = 0;
    double next = 0;  // the time the next piece starts at, when its frames say none
    bool draining = false, ended = false;

    ~Impl() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
};

VideoDecoder::SoundStream::~SoundStream() = default;

std::unique_ptr<VideoDecoder::SoundStream> VideoDecoder::SoundStream::open(const std::string& path) {
    auto file = av::MediaFile::open(path, nullptr);
    if (!file || file->audioStream() < 0) return nullptr;
    std::unique_ptr<SoundStream> s(new SoundStream);
    s->impl_ = std::make_unique<Impl>();
    Impl& m = *s->impl_;
    if (!m.pkt || !m.frame) return nullptr;
    AVFormatContext* fmt = file->format();
    m.stream = file->audioStream();
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != m.stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = fmt->streams[m.stream];
    if (!m.codec.open(st, 1)) return nullptr;
    AVCodecContext* c = m.codec.ctx;
    if (c->sample_rate <= 0 || c->sample_rate > 384000 || c->ch_layout.nb_channels <= 0) return nullptr;
    m.channels = std::min(2, c->ch_layout.nb_channels);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, m.channels);
    if (swr_alloc_set_opts2(&m.swr, &outLayout, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout, c->sample_fmt,
                            c->sample_rate, 0, nullptr) < 0 ||
        swr_init(m.swr) < 0)
        return nullptr;
    m.timeBase = st->time_base;
    m.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    m.file = std::move(file);
    return s;
}

int VideoDecoder::SoundStream::rate() const { return impl_->codec.ctx->sample_rate; }
int VideoDecoder::SoundStream::channels() const { return impl_->channels; }

bool VideoDecoder::SoundStream::seek(double seconds) {
    Impl& m = *impl_;
    seconds = std::max(0.0, seconds);
    const std::int64_t ticks = fnd::saturatingCast<std::int64_t>(std::floor(seconds / av_q2d(m.timeBase)));
    std::int64_t target = 0;
    if (__builtin_add_overflow(m.start, ticks, &target)) target = INT64_MAX;
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    if (av_seek_frame(m.file->format(), m.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(m.codec.ctx);
    swr_init(m.swr);  // drops what the converter held from before
    m.draining = m.ended = false;
    m.next = seconds;
    return true;
}

std::optional<VideoDecoder::Sound> VideoDecoder::SoundStream::read(double seconds) {
    Impl& m = *impl_;
    if (m.ended) return std::nullopt;
    AVCodecContext* c = m.codec.ctx;
    auto samples = std::make_shared<std::vector<std::int16_t>>();
    const std::size_t want = static_cast<std::size_t>(std::max(0.0, seconds) * c->sample_rate) * m.channels;
    samples->reserve(want + 4096);
    Sound piece;
    bool timed = false;
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    while (samples->size() < want) {
        const int rc = avcodec_receive_frame(c, m.frame);
        if (rc >= 0) {
            if (!timed) {
                timed = true;
                const std::int64_t pts = m.frame->best_effort_timestamp;
                piece.time = pts == AV_NOPTS_VALUE ? m.next
                                                   : std::max(0.0, (static_cast<double>(pts) - m.start) * av_q2d(m.timeBase));
            }
            const int room = swr_get_out_samples(m.swr, m.frame->nb_samples);
            if (room > 0) {
                const std::size_t at = samples->size();
                samples->resize(at + static_cast<std::size_t>(room) * m.channels);
                auto* out = reinterpret_cast<std::uint8_t*>(samples->data() + at);
                const int got = swr_convert(m.swr, &out, room, const_cast<const std::uint8_t**>(m.frame->extended_data),
                                            m.frame->nb_samples);
                samples->resize(at + static_cast<std::size_t>(std::max(0, got)) * m.channels);
            }
            av_frame_unref(m.frame);
            continue;
        }
        if (rc != AVERROR(EAGAIN) || m.draining) break;  // the end, or a broken stream
        // Feed the next packet of the sound track, or start draining at the end of the file.
        if (av_read_frame(m.file->format(), m.pkt) < 0) {
            avcodec_send_packet(c, nullptr);
            m.draining = true;
            continue;
        }
        if (m.pkt->stream_index == m.stream) avcodec_send_packet(c, m.pkt);  // a damaged packet is skipped
        av_packet_unref(m.pkt);
    }
    if (samples->empty()) {
        m.ended = true;
        return std::nullopt;
    }
    if (!timed) piece.time = m.next;
    piece.rate = c->sample_rate;
    piece.channels = m.channels;
    m.next = piece.time + static_cast<double>(samples->size() / m.channels) / piece.rate;
    piece.samples = std::move(samples);
    return piece;
}

}  // namespace sdk
