/*
 * Reads a movie with FFmpeg and hands its decoded pictures and sound to a caller's sink, timed in
 * seconds. open() chooses the tracks and opens the sound decoder, while the picture decoder waits
 * for the first video packet. Each step() gives out one frame queued by firstPicture() or, once
 * the queue is empty, reads one packet and lets decode() call the sink for each frame that
 * results. At the file's end read() drains the decoders. seek() leaves the queue and the drained
 * flag as they are, so it belongs before the first read.
 */
#include "sdk/export/MediaInput.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

// The caller owns the context. avcodec_free_context also nulls the pointer, so a failed
// avcodec_open2 makes the last line return null too.
AVCodecContext* openDecoder(const AVStream* st, int threads) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    // Tells the decoder the unit of the packets' timestamps, which the codec parameters do not
    // carry.
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

}  // namespace

std::unique_ptr<MediaInput> MediaInput::open(const std::string& path, bool wantAudio, std::string* error) {
    std::string why;
    auto file = av::MediaFile::open(path, &why);
    if (!file || file->videoStream() < 0) {
        if (file) why = "it has no video track";
        if (error) *error = path + " cannot be read as video" + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    std::unique_ptr<MediaInput> in(new MediaInput);
    AVFormatContext* fmt = file->format();
    in->file_ = std::move(file);
    // The picture's decoder opens with the first picture read: a clip whose picture is copied
    // never holds one (its frame threads hold megabytes at 4K).
    if (!avcodec_find_decoder(fmt->streams[in->file_->videoStream()]->codecpar->codec_id)) {
        if (error) *error = path + ": its video cannot be decoded";
        return nullptr;
    }
    if (wantAudio && in->file_->audioStream() >= 0) {
        // A sound track that cannot be decoded is left out rather than failing the picture.
        in->audio_ = openDecoder(fmt->streams[in->file_->audioStream()], 1);
    }
    // Tracks nobody decodes are discarded in the demuxer, including a sound track whose decoder
    // did not open.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const int idx = static_cast<int>(i);
        if (idx != in->file_->videoStream() && !(in->audio_ && idx == in->file_->audioStream()))
            fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    in->audioOn_ = in->audio_ != nullptr;
    // AV_TIME_BASE counts microseconds: a start_time of 500000 gives 0.5 s. Times handed to the
    // sink have this taken off, and seek() adds it back.
    in->start_ = fmt->start_time == AV_NOPTS_VALUE ? 0.0 : fmt->start_time / double(AV_TIME_BASE);
    in->pkt_ = av_packet_alloc();
    in->frame_ = av_frame_alloc();
    if (!in->pkt_ || !in->frame_) {
        if (error) *error = "out of memory";
        return nullptr;
    }
    return in;
}

// Queued frames are raw pointers owned here. The FFmpeg free calls accept null, so an object that
// open() gave up halfway is released the same way.
MediaInput::~MediaInput() {
    for (auto& q : queued_) av_frame_free(&q.frame);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
}

bool MediaInput::openVideo(std::string* error) {
    if (video_) return true;
    // Up to eight of FFmpeg's frame threads: past that a clip of phone size gains nothing.
    const int cores = fnd::ProcessInfo::activeProcessorCount();
    video_ = openDecoder(videoStream(), std::min(8, cores));
    if (!video_ && error) *error = "its video cannot be decoded";
    return video_ != nullptr;
}

AVStream* MediaInput::videoStream() const { return file_->stream(file_->videoStream()); }
AVStream* MediaInput::audioStream() const { return audio_ ? file_->stream(file_->audioStream()) : nullptr; }
double MediaInput::duration() const { return file_->duration().seconds(); }
int MediaInput::rotation() const { return file_->rotation(); }

// Frames of this kind that are already queued or still inside the decoder are swallowed as well,
// since step() and decode() check the same flags.
void MediaInput::drop(Kind kind) {
    (kind == Kind::Video ? videoOn_ : audioOn_) = false;
    // Nor read: the demuxer then passes over that track's data.
    const int index = kind == Kind::Video ? file_->videoStream() : (audio_ ? file_->audioStream() : -1);
    if (index >= 0) file_->stream(index)->discard = AVDISCARD_ALL;
}

bool MediaInput::seek(double seconds, std::string* error) {
    // Zero or less keeps the current position, the file's beginning on a fresh input.
    if (seconds <= 0) return true;
    AVStream* st = videoStream();
    // From seconds after the start to the stream's own units: 1.0 s with a start of 0.5 s and a
    // time base of 1/600 gives 900.
    const auto ts = fnd::saturatingCast<std::int64_t>((seconds + start_) / av_q2d(st->time_base));
    file_->armDeadline(av::MediaFile::kCallDeadline);
    // BACKWARD lands on a keyframe no later than the target, so the first frames may be earlier
    // than asked for.
    if (av_seek_frame(file_->format(), st->index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        if (error) *error = "cannot seek to " + fnd::numberText(seconds) + " s";
        return false;
    }
    // Without the flush the decoders could still give frames from the old position.
    if (video_) avcodec_flush_buffers(video_);
    if (audio_) avcodec_flush_buffers(audio_);
    return true;
}

bool MediaInput::decode(AVCodecContext* ctx, AVStream* st, Kind kind, const AVPacket* pkt, const Sink& sink,
                        std::string* error) {
    // A null packet puts the decoder in draining mode, and the loop below then takes out the
    // frames it held back.
    int rc = avcodec_send_packet(ctx, pkt);
    // A damaged packet in a stream that goes on is skipped, as players do.
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF && pkt) return true;
    for (;;) {
        rc = avcodec_receive_frame(ctx, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            if (error) *error = "decoding failed";
            return false;
        }
        const std::int64_t pts = frame_->best_effort_timestamp;
        // Pts 900 at 1/600 with a start of 0.5 s becomes 1.0 s. A frame without a timestamp gets
        // NaN, which fails every comparison, so sinks must test for it.
        const double t = pts == AV_NOPTS_VALUE ? std::nan("") : pts * av_q2d(st->time_base) - start_;
        frame_->pts = pts;
        // With its kind switched off a frame is still received and released, so the decoder keeps
        // emptying.
        const bool go = (kind == Kind::Video ? videoOn_ : audioOn_) ? sink(kind, frame_, t) : true;
        av_frame_unref(frame_);
        if (!go) return false;
    }
}

const AVFrame* MediaInput::firstPicture(std::string* error) {
    // A picture that is already waiting is returned again without reading further. It stays owned
    // by the queue and is freed once step() has handed it on.
    for (const auto& q : queued_)
        if (q.kind == Kind::Video) return q.frame;
    bool found = false;
    const Sink keep = [this, &found](Kind kind, AVFrame* f, double t) {
        // decode() unreferences its frame after the sink returns, so the queue needs a reference
        // of its own.
        AVFrame* copy = av_frame_clone(f);
        if (!copy) return false;
        copy->pts = f->pts;
        queued_.push_back({kind, copy, t});
        if (kind == Kind::Video) found = true;
        return true;
    };
    std::string why;
    while (!found && read(keep, &why)) {
    }
    if (found) return queued_.back().frame;
    if (error) *error = why.empty() ? "no picture" : why;
    return nullptr;
}

bool MediaInput::step(const Sink& sink, std::string* error) {
    if (!queued_.empty()) {
        Queued q = queued_.front();
        queued_.pop_front();
        // Checked when the frame is handed on, so a drop() made after firstPicture() also covers
        // what it queued.
        const bool on = q.kind == Kind::Video ? videoOn_ : audioOn_;
        const bool go = on ? sink(q.kind, q.frame, q.seconds) : true;
        av_frame_free(&q.frame);
        return go;
    }
    return read(sink, error);
}

bool MediaInput::read(const Sink& sink, std::string* error) {
    // After the drain, further calls end quietly with no error set.
    if (drained_) return false;
    AVFormatContext* fmt = file_->format();
    file_->armDeadline(av::MediaFile::kCallDeadline);
    const int rc = av_read_frame(fmt, pkt_);
    if (rc < 0) {
        // A failed read with the file's data used up counts as the normal end. Other failures
        // leave drained_ false and report a reason.
        if (rc != AVERROR_EOF && !avio_feof(fmt->pb)) {
            if (error) *error = file_->timedOut() ? "reading timed out" : "reading failed";
            return false;
        }
        drained_ = true;
        // video_ is still null here if no video packet was ever decoded, and then there is nothing
        // to drain.
        if (videoOn_ && video_ && !decode(video_, videoStream(), Kind::Video, nullptr, sink, error)) return false;
        if (audio_ && audioOn_ && !decode(audio_, audioStream(), Kind::Audio, nullptr, sink, error)) return false;
        return false;
    }
    // Stays true for a packet of a dropped or unused track: it is skipped and the caller goes on
    // stepping.
    bool ok = true;
    if (pkt_->stream_index == file_->videoStream() && videoOn_)
        ok = openVideo(error) && decode(video_, videoStream(), Kind::Video, pkt_, sink, error);
    else if (audio_ && pkt_->stream_index == file_->audioStream() && audioOn_)
        ok = decode(audio_, audioStream(), Kind::Audio, pkt_, sink, error);
    av_packet_unref(pkt_);
    return ok;
}

}  // namespace sdk
