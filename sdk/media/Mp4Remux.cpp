/*
 * Copies picture and sound packets from one MP4 into another without decoding them. The input's
 * streams are first mapped to output streams, then the header is written, packets pass through one
 * at a time, and the trailer ends the file. Each copied stream keeps its newest packet back until
 * the next one arrives, so that the last can still be given a longer duration. Exits before the
 * output is open return the result directly; later ones go through `failed`, which also removes
 * the output.
 */
#include "sdk/media/Mp4Remux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace sdk {

namespace {

// Whether FFmpeg's error is the disk's (full, read-only, failing), which a later try may not
// meet, rather than the input's, which every try would.
bool diskError(int rc) {
    for (int e : {ENOSPC, EDQUOT, EROFS, EIO, EACCES, EPERM, EFBIG, ENOMEM})
        if (rc == AVERROR(e)) return true;
    return false;
}

// Closing accepts a null context, so this also covers an open that failed.
struct Input {
    AVFormatContext* ctx = nullptr;
    ~Input() { avformat_close_input(&ctx); }
};

// The I/O handle hangs from the context, so it is closed before the context is freed. `opened` is
// cleared wherever the handle has already been closed.
struct Output {
    AVFormatContext* ctx = nullptr;
    bool opened = false;
    ~Output() {
        if (ctx && opened) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};

}  // namespace

Mp4Remux::Result Mp4Remux::toFastStart(const std::string& from, const std::string& to, const std::string& readFrom) {
    // The demuxer's complaints about a file cut short would reach stderr; the result says it.
    av_log_set_level(AV_LOG_QUIET);
    Result r;
    Input in;
    const std::string inUrl = "file:" + (readFrom.empty() ? from : readFrom), outUrl = "file:" + to;
    if (avformat_open_input(&in.ctx, inUrl.c_str(), nullptr, nullptr) < 0) {
        r.error = "cannot read " + from;
        return r;
    }
    if (avformat_find_stream_info(in.ctx, nullptr) < 0) {
        r.error = "no streams in " + from;
        return r;
    }
    Output out;
    if (avformat_alloc_output_context2(&out.ctx, nullptr, "mp4", outUrl.c_str()) < 0 || !out.ctx) {
        r.error = "no MP4 muxer";
        return r;
    }
    // Input stream index to output index, -1 for a stream left out: video, data, sound gives {0,
    // -1, 1}.
    std::vector<int> map(in.ctx->nb_streams, -1);
    std::vector<std::int64_t> ends(in.ctx->nb_streams, 0);
    int streams = 0;
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
        const AVStream* s = in.ctx->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO && s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream* o = avformat_new_stream(out.ctx, nullptr);
        if (!o || avcodec_parameters_copy(o->codecpar, s->codecpar) < 0) {
            r.error = "out of memory";
            return r;
        }
        // Zero lets the MP4 muxer pick its own tag; one carried over from the input may not be
        // accepted.
        o->codecpar->codec_tag = 0;
        o->time_base = s->time_base;
        av_dict_copy(&o->metadata, s->metadata, 0);
        map[i] = streams++;
    }
    if (streams == 0) {
        r.error = from + " holds no picture or sound";
        return r;
    }
    av_dict_copy(&out.ctx->metadata, in.ctx->metadata, 0);
    if (const int opened = avio_open(&out.ctx->pb, outUrl.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        r.error = "cannot write " + to;
        r.outputFailed = diskError(opened);
        return r;
    }
    out.opened = true;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(out.ctx, &options);
    av_dict_free(&options);
    // For failures once the file exists: closes it, deletes it and fills in the result. Closing
    // twice does no harm, as avio_closep leaves the handle null.
    auto failed = [&](std::string why, bool output) {
        avio_closep(&out.ctx->pb);
        out.opened = false;
        ::unlink(to.c_str());
        r.error = std::move(why);
        r.outputFailed = output;
        return r;
    };
    if (rc < 0) return failed("cannot start " + to, diskError(rc));
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return failed("out of memory", false);
    std::int64_t videoEndUs = 0;
    int writeFailed = 0;
    // The reader gives a fragment's last packet a nominal duration, not the one its fragment
    // holds (a recording's last picture shows until its stop, its sound ends before the AAC
    // padding): each stream's last packet waits, and at a clean end takes the stream's end.
    std::vector<AVPacket*> held(in.ctx->nb_streams, nullptr);
    std::vector<std::int64_t> firstDts(in.ctx->nb_streams, AV_NOPTS_VALUE);
    // Takes a packet in its input stream's index and time base, so the end is measured before both
    // are rewritten. With a 1/90000 base, pts 90000 and duration 3000 end at 93000, which is
    // 1033333 us. The write takes over the packet's data and leaves the packet blank for reuse.
    auto writeOut = [&](AVPacket* p) {
        const AVStream* s = in.ctx->streams[p->stream_index];
        const std::int64_t end = p->pts + std::max<std::int64_t>(p->duration, 0);
        ends[p->stream_index] = std::max(ends[p->stream_index], end);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoEndUs = std::max(videoEndUs, av_rescale_q(end, s->time_base, AVRational{1, 1000000}));
        // The output time base is read from the stream here because writing the header may have
        // changed the one asked for.
        av_packet_rescale_ts(p, s->time_base, out.ctx->streams[map[p->stream_index]]->time_base);
        p->stream_index = map[p->stream_index];
        p->pos = -1;
        const int w = av_interleaved_write_frame(out.ctx, p);
        if (w < 0) writeFailed = w;
        return w >= 0;
    };
    int readRc = 0;
    // A file cut off mid-fragment ends in an error: everything before it is kept.
    while ((readRc = av_read_frame(in.ctx, pkt)) >= 0) {
        // The bounds check also protects `held` and `firstDts`, which have the map's size.
        const int target = pkt->stream_index < static_cast<int>(map.size()) ? map[pkt->stream_index] : -1;
        if (target < 0 || pkt->pts == AV_NOPTS_VALUE || (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(pkt);
            continue;
        }
        const int i = pkt->stream_index;
        if (firstDts[i] == AV_NOPTS_VALUE) firstDts[i] = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (!held[i] && !(held[i] = av_packet_alloc())) {
            writeFailed = AVERROR(ENOMEM);
            break;
        }
        if (held[i]->data && !writeOut(held[i])) break;
        // Moving a reference overwrites its target without releasing it, so the target has to be
        // blank first.
        av_packet_unref(held[i]);
        av_packet_move_ref(held[i], pkt);
    }
    // Runs after a failure too, since the held packets must still be freed; only the writing is
    // skipped.
    for (std::size_t i = 0; i < held.size(); ++i) {
        AVPacket* last = held[i];
        if (!last) continue;
        if (!writeFailed && last->data) {
            // The stream's duration counts from its first decoding time.
            const AVStream* s = in.ctx->streams[i];
            // Only a clean end of file makes the stream's duration usable here. With a first time
            // of 0, a duration of 90000 and a last pts of 84000, a nominal 3000 becomes 6000.
            const std::int64_t end = readRc == AVERROR_EOF && s->duration > 0 && firstDts[i] != AV_NOPTS_VALUE
                                         ? firstDts[i] + s->duration
                                         : AV_NOPTS_VALUE;
            if (end != AV_NOPTS_VALUE && end > last->pts) last->duration = end - last->pts;
            writeOut(last);
        }
        av_packet_free(&held[i]);
    }
    av_packet_free(&pkt);
    if (writeFailed)
        return failed(diskError(writeFailed) ? "writing " + to + " failed (disk full?)" : "the pictures of " + from + " cannot be copied",
                      diskError(writeFailed));
    // An input with sound alone passes the stream check above but ends here, as no picture moved
    // the end past 0.
    if (videoEndUs <= 0) return failed(from + " holds no whole picture", false);
    if (const int t = av_write_trailer(out.ctx); t < 0) return failed("cannot finish " + to, diskError(t));
    // Closing flushes what is still buffered, so a full disk may show only now.
    if (const int c = avio_closep(&out.ctx->pb); c < 0) {
        out.opened = false;
        return failed("cannot close " + to, diskError(c));
    }
    out.opened = false;
    r.seconds = videoEndUs / 1e6;
    r.ok = true;
    return r;
}

}  // namespace sdk
