/*
 * Decodes a clip's video track into images one picture at a time, and its sound track in one go.
 * Opening picks the video stream and sets up its decoder; stepping and seeking then share one
 * receive loop that pulls pictures and feeds packets when the decoder runs dry. The file position,
 * the draining flag and the end flag belong together: once the end is reached stepping yields
 * nothing until a seek resets them. Sound is read through a second opening of the same path, so it
 * leaves the picture position alone.
 */
#include "sim/media/VideoDecoder.h"

#include "platform/foundation/CheckedCast.h"

#include "platform/media/MediaFile.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Owns the decoder context. A failed open may leave it allocated, and the destructor frees it then
// too, as the free call accepts null.
struct Codec {
    AVCodecContext* ctx = nullptr;
    ~Codec() { avcodec_free_context(&ctx); }
    bool open(AVStream* st, int threads) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || !(ctx = avcodec_alloc_context3(codec)) ||
            avcodec_parameters_to_context(ctx, st->codecpar) < 0)
            return false;
        // Thread count and pixel limit have to be set before the decoder is opened; the limit
        // makes FFmpeg refuse oversized pictures rather than allocate them.
        ctx->thread_count = threads;
        ctx->max_pixels = av::MediaFile::kMaxPixels;
        ctx->pkt_timebase = st->time_base;
        return avcodec_open2(ctx, codec, nullptr) >= 0;
    }
};

}  // namespace

// Holds the FFmpeg state behind the decoder. The destructor body frees the scaler, frame and
// packet first; the members then go in reverse order, so the codec is closed before the file.
struct VideoDecoder::Impl {
    std::unique_ptr<av::MediaFile> file;
    Codec codec;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::int64_t start = 0;
    bool draining = false;
    std::vector<std::uint8_t> pixels;

    ~Impl() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    // Turns a stream timestamp into seconds from the track's start, never negative. With a time
    // base of 1/90000 and a start of 9000, timestamp 99000 gives 1.0; a missing timestamp gives 0.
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
    // Discarding the other streams lets the demuxer drop their packets instead of returning them.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != m.stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = fmt->streams[m.stream];
    m.timeBase = st->time_base;
    m.start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    // One thread: a phone-sized picture decodes in a few milliseconds, far ahead of the clock,
    // and FFmpeg's own frame threads would only add latency and threads to reason about.
    if (!m.codec.open(st, 1)) {
        fail(error, "no decoder for the video track");
        return nullptr;
    }
    // The path is kept because decoding the sound opens the file again.
    d->path_ = path;
    d->duration_ = std::max(0.0, file->duration().seconds());
    d->width_ = file->width();
    d->height_ = file->height();
    m.file = std::move(file);
    return d;
}

// Converts the current frame to an image, scaled down to fit the side limit but never up. Null
// means the picture cannot be used, and the receive loop then moves on to the next.
std::shared_ptr<const ui::Image> VideoDecoder::convert() {
    Impl& m = *impl_;
    const AVFrame* f = m.frame;
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0 || w > av::MediaFile::kMaxSide || h > av::MediaFile::kMaxSide) return nullptr;
    // A picture twice as wide as the limit gets a factor of 0.5 on both sides; the minimum of 1
    // below keeps a very thin one from rounding to nothing.
    const double k = std::min(1.0, static_cast<double>(kMaxFrameSide) / std::max(w, h));
    const int ow = std::max(1, static_cast<int>(std::lround(w * k)));
    const int oh = std::max(1, static_cast<int>(std::lround(h * k)));
    // The cached scaler is reused while sizes and pixel format stay the same and replaced when
    // they change, even in mid-stream.
    m.sws = sws_getCachedContext(m.sws, w, h, static_cast<AVPixelFormat>(f->format), ow, oh,
                                 AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.sws) return nullptr;
    // Rows are padded to a multiple of 64 bytes: 100 pixels need 400 bytes and get 448.
    const std::size_t stride = (static_cast<std::size_t>(ow) * 4 + 63) & ~std::size_t{63};
    m.pixels.resize(stride * oh);
    std::uint8_t* dst[4] = {m.pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(m.sws, f->data, f->linesize, 0, h, dst, dstStride) != oh) return nullptr;
    // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB with opaque alpha: already premultiplied.
    return ui::Image::fromPixels(m.pixels.data(), ow, oh, ui::Image::PixelFormat::ARGB32Premultiplied,
                                 1.0, stride);
}

// Asks the decoder for a picture first and reads packets only when it wants more input, because
// one packet may yield no picture or several. Returning nothing always sets the end flag.
std::optional<VideoDecoder::Frame> VideoDecoder::receive() {
    Impl& m = *impl_;
    // Armed once, before the loop, so skipping damaged pictures or foreign packets does not renew
    // the time allowed.
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    for (;;) {
        const int rc = avcodec_receive_frame(m.codec.ctx, m.frame);
        if (rc >= 0) {
            const bool broken = (m.frame->flags & AV_FRAME_FLAG_CORRUPT) || m.frame->decode_error_flags;
            std::int64_t ts = m.frame->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = m.frame->pts;
            Frame out;
            out.time = m.seconds(ts);
            if (!broken) out.image = convert();
            av_frame_unref(m.frame);
            if (out.image) return out;
            continue;  // a damaged picture is skipped, the next one may be fine
        }
        if (rc == AVERROR_EOF) {
            eof_ = true;
            return std::nullopt;
        }
        if (rc != AVERROR(EAGAIN)) {
            eof_ = true;
            return std::nullopt;
        }
        // After the end was signalled, a request for more input cannot be met, so it counts as the
        // end.
        if (m.draining) {
            eof_ = true;
            return std::nullopt;
        }
        // Feed the next packet of the video track, or start draining at the end of the file.
        bool fed = false;
        while (!fed) {
            const int r = av_read_frame(m.file->format(), m.pkt);
            // A read error is treated like the end of the file. The null packet makes the decoder
            // hand out the pictures it still holds, which the outer loop then collects.
            if (r < 0) {
                avcodec_send_packet(m.codec.ctx, nullptr);
                m.draining = true;
                break;
            }
            if (m.pkt->stream_index == m.stream) {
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

std::optional<VideoDecoder::Frame> VideoDecoder::next() {
    if (eof_) return std::nullopt;
    return receive();
}

// Moves to the picture shown at or after a time, clamped to the clip's length. Stepping afterwards
// continues with the picture that follows the returned one.
std::optional<VideoDecoder::Frame> VideoDecoder::seek(double seconds) {
    Impl& m = *impl_;
    seconds = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    // A file's time base and start are outside values: 2^63-1 ticks of 1/(2^31-1) s do not fit
    // back into an integer once divided and added, so both steps saturate.
    const std::int64_t ticks = fnd::saturatingCast<std::int64_t>(std::floor(seconds / av_q2d(m.timeBase)));
    // With a time base of 1/512 and a start of 1024, 2.5 seconds is 1280 ticks and the target is
    // 2304.
    std::int64_t target = 0;
    if (__builtin_add_overflow(m.start, ticks, &target)) target = ticks < 0 ? INT64_MIN : INT64_MAX;
    m.file->armDeadline(av::MediaFile::kCallDeadline);
    // If the target cannot be reached, the track's start is tried, from where decoding forward
    // still finds the time.
    if (av_seek_frame(m.file->format(), m.stream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m.file->format(), m.stream, m.start, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;
    // Pictures buffered from the old position must go, and flushing also takes the decoder out of
    // draining, so both flags are reset with it.
    avcodec_flush_buffers(m.codec.ctx);
    m.draining = false;
    eof_ = false;
    // Decode forward from the keyframe to the first picture at or after the asked time; half a
    // millisecond of slack absorbs the rounding of time bases.
    std::optional<Frame> last;
    // A request for 1.0 accepts a picture at 0.9996 but passes over one at 0.9990. If none is late
    // enough, the last picture decoded is returned.
    while (auto f = receive()) {
        if (f->time + 0.0005 >= seconds) return f;
        last = std::move(f);
    }
    return last;
}

// Returns the whole track as interleaved 16-bit samples at its own rate, in one or two channels.
// Nothing comes back when there is no usable track, no samples or more sound than the cap allows.
std::optional<VideoDecoder::Sound> VideoDecoder::decodeSound() {
    auto file = av::MediaFile::open(path_, nullptr);
    if (!file || file->audioStream() < 0) return std::nullopt;
    AVFormatContext* fmt = file->format();
    const int as = file->audioStream();
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != as) fmt->streams[i]->discard = AVDISCARD_ALL;
    Codec codec;
    if (!codec.open(fmt->streams[as], 1)) return std::nullopt;
    AVCodecContext* c = codec.ctx;
    if (c->sample_rate <= 0 || c->sample_rate > 384000 || c->ch_layout.nb_channels <= 0) return std::nullopt;
    const int channels = std::min(2, c->ch_layout.nb_channels);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    SwrContext* swr = nullptr;
    // Input and output rates are equal, so only the sample format and channel layout change.
    if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout,
                            c->sample_fmt, c->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return std::nullopt;
    }
    auto samples = std::make_shared<std::vector<std::int16_t>>();
    // The cap counts single values, not sample frames: at 48000 Hz in stereo each allowed second
    // adds 96000.
    const std::size_t cap = static_cast<std::size_t>(kMaxSoundSeconds * c->sample_rate) * channels;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = pkt && frame;
    auto drain = [&] {
        while (ok && avcodec_receive_frame(c, frame) >= 0) {
            // This is an upper bound, so the buffer grows by it first and is cut back to what the
            // conversion really wrote; a failed conversion adds nothing.
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            if (room <= 0) {
                av_frame_unref(frame);
                continue;
            }
            const std::size_t at = samples->size();
            if (at + static_cast<std::size_t>(room) * channels > cap) {
                // Passing the cap gives up the whole sound instead of cutting it short.
                ok = false;
                break;
            }
            samples->resize(at + static_cast<std::size_t>(room) * channels);
            auto* out = reinterpret_cast<std::uint8_t*>(samples->data() + at);
            const int got = swr_convert(swr, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
            samples->resize(at + static_cast<std::size_t>(std::max(0, got)) * channels);
            av_frame_unref(frame);
        }
    };
    file->armDeadline(av::MediaFile::kOpenDeadline * 4);
    // A read error ends the loop as the end of the file does, and the samples decoded so far are
    // kept.
    while (ok && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == as && avcodec_send_packet(c, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    if (ok) {
        // The null packet releases frames the decoder has held back, which would otherwise be
        // missing from the end of the sound.
        avcodec_send_packet(c, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    if (!ok || samples->empty()) return std::nullopt;
    Sound s;
    s.samples = std::move(samples);
    s.rate = c->sample_rate;
    s.channels = channels;
    return s;
}

}  // namespace sim
