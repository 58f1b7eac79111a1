/*
 * Opens a media file with FFmpeg and turns its video or audio into plain vectors that tests can
 * compare. A Reader holds one opened stream, and its each() pushes decoded frames into a lambda
 * that copies what it needs and says when to stop. The box listing reads the raw file instead, and
 * the measuring functions work only on data already extracted. The only shared state is the
 * warning counter, used together with FFmpeg's process-wide log callback.
 */
#include "tests/sim/ExportProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

namespace simtest {

namespace {

// A null ctx is the one sign that opening failed at any step; the destructor frees whatever was
// reached by then.
struct Reader {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* ctx = nullptr;
    int stream = -1;
    Reader(const std::string& path, AVMediaType type) {
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
        if (avformat_find_stream_info(fmt, nullptr) < 0) return;
        stream = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
        if (stream < 0) return;
        const AVStream* st = fmt->streams[stream];
        const AVCodec* c = avcodec_find_decoder(st->codecpar->codec_id);
        ctx = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(ctx, st->codecpar);
        ctx->pkt_timebase = st->time_base;
        if (avcodec_open2(ctx, c, nullptr) < 0) avcodec_free_context(&ctx);
    }
    ~Reader() {
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    // Calls `take` with every decoded frame and its time; stops when it answers false.
    template <class F>
    void each(F take) {
        if (!ctx) return;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        const double tb = av_q2d(fmt->streams[stream]->time_base);
        bool go = true, eof = false;
        while (go && !eof) {
            if (av_read_frame(fmt, pkt) < 0) {
                eof = true;
                // The null packet puts the decoder into draining, so the inner loop below still
                // gets the frames it held back for reordering.
                avcodec_send_packet(ctx, nullptr);
            } else if (pkt->stream_index == stream) {
                avcodec_send_packet(ctx, pkt);
            }
            av_packet_unref(pkt);
            while (go && avcodec_receive_frame(ctx, f) >= 0) {
                go = take(f, f->best_effort_timestamp * tb);
                av_frame_unref(f);
            }
        }
        av_frame_free(&f);
        av_packet_free(&pkt);
    }
};

Picture copy(const AVFrame* f, double t) {
    Picture p;
    p.time = t;
    p.width = f->width;
    p.height = f->height;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? f->width / 2 : f->width, h = plane ? f->height / 2 : f->height;
        auto& out = plane == 0 ? p.y : plane == 1 ? p.u : p.v;
        // Planes are stored without row padding: 320 x 180 gives 320 x 180 luma and 160 x 90 for
        // each chroma plane. Rows are copied one by one because linesize can exceed the visible
        // width.
        out.resize(static_cast<std::size_t>(w) * h);
        for (int r = 0; r < h; ++r)
            std::copy_n(f->data[plane] + static_cast<std::ptrdiff_t>(r) * f->linesize[plane], w,
                        out.begin() + static_cast<std::ptrdiff_t>(r) * w);
    }
    return p;
}

}  // namespace

std::vector<Picture> ExportProbe::pictures(const std::string& path, double from, double to) {
    std::vector<Picture> out;
    Reader r(path, AVMEDIA_TYPE_VIDEO);
    r.each([&](const AVFrame* f, double t) {
        // Frames leave the decoder in showing order, so the first one at or past the end finishes
        // the read. Earlier ones must still be decoded, as later pictures may refer to them.
        if (t >= to) return false;
        if (t >= from - 1e-6) out.push_back(copy(f, t));
        return true;
    });
    return out;
}

Picture ExportProbe::pictureAt(const std::string& path, double seconds) {
    // Overwritten by each frame until one starts after the requested time; stays empty if none
    // qualifies.
    Picture last;
    Reader r(path, AVMEDIA_TYPE_VIDEO);
    r.each([&](const AVFrame* f, double t) {
        if (t > seconds + 1e-6) return false;
        last = copy(f, t);
        return true;
    });
    return last;
}

ExportProbe::Sound ExportProbe::sound(const std::string& path) {
    Sound s;
    Reader r(path, AVMEDIA_TYPE_AUDIO);
    // Only planar float is read, one array per channel. Anything else returns rate 0 and no
    // samples.
    if (!r.ctx || r.ctx->sample_fmt != AV_SAMPLE_FMT_FLTP) return s;
    s.rate = r.ctx->sample_rate;
    r.each([&](const AVFrame* f, double) {
        const int ch = f->ch_layout.nb_channels;
        for (int i = 0; i < f->nb_samples; ++i) {
            float sum = 0;
            for (int c = 0; c < ch; ++c) sum += reinterpret_cast<const float*>(f->extended_data[c])[i];
            s.mono.push_back(sum / ch);
        }
        return true;
    });
    return s;
}

std::vector<std::string> ExportProbe::boxes(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (;;) {
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        // Big-endian size that includes the header: bytes 0 0 0 32 mean 32, so 24 more are skipped
        // to reach the next box.
        std::uint64_t size = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        out.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        std::uint64_t header = 8;
        // Size 1 means the real size follows as 64 bits, making the header 16 bytes. Size 0, a box
        // running to the end of the file, stops the walk below with its type already listed.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
            header = 16;
        }
        if (size < header) break;
        in.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
    }
    return out;
}

std::vector<std::string> ExportProbe::videoPackets(const std::string& path) {
    std::vector<std::string> out;
    Reader r(path, AVMEDIA_TYPE_VIDEO);
    if (!r.ctx) return out;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(r.fmt, pkt) >= 0) {
        if (pkt->stream_index == r.stream) out.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return out;
}

namespace {

// Atomic because FFmpeg may log from its decoding threads.
std::atomic<int> warnings{0};

void countWarnings(void*, int level, const char*, va_list) {
    // FFmpeg's levels fall as severity rises, so errors count too.
    if (level <= AV_LOG_WARNING) ++warnings;
}

}  // namespace

int ExportProbe::decodeWarnings(const std::string& path) {
    warnings = 0;
    // Set before the Readers are built, so messages from opening count as well. Calls must not
    // overlap, since they share the counter and the callback.
    av_log_set_callback(countWarnings);
    int opened = 0;
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        Reader r(path, type);
        if (!r.ctx) continue;
        ++opened;
        r.each([](AVFrame*, double) { return true; });
    }
    av_log_set_callback(av_log_default_callback);
    return opened ? warnings.load() : -1;
}

double ExportProbe::lumaDistance(const Picture& a, const Picture& b) {
    // A huge distance makes a missing or differently sized picture fail any closeness check.
    if (a.y.size() != b.y.size() || a.y.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.y.size(); ++i) sum += std::abs(int(a.y[i]) - int(b.y[i]));
    return sum / a.y.size();
}

double ExportProbe::toneLevel(const Sound& s, double hz, double from, double to) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from * s.rate));
    const auto b = std::min(s.mono.size(), static_cast<std::size_t>(to * s.rate));
    // Also catches an empty Sound, whose rate of 0 would otherwise be a divisor below.
    if (b <= a) return 0;
    const double w = 2 * std::numbers::pi * hz / s.rate;
    double re = 0, im = 0;
    for (std::size_t i = a; i < b; ++i) {
        re += s.mono[i] * std::cos(w * i);
        im -= s.mono[i] * std::sin(w * i);
    }
    // Correlating a sine of amplitude 0.5 with its own frequency averages 0.25, hence the factor
    // 2. Taking both cosine and sine parts makes the result independent of phase.
    return 2 * std::hypot(re, im) / double(b - a);
}

double ExportProbe::rms(const Sound& s, double from, double to) {
    const auto a = static_cast<std::size_t>(std::max(0.0, from * s.rate));
    const auto b = std::min(s.mono.size(), static_cast<std::size_t>(to * s.rate));
    if (b <= a) return 0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(s.mono[i]) * s.mono[i];
    return std::sqrt(sum / double(b - a));
}

}  // namespace simtest
