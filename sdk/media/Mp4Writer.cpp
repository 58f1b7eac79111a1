#include "sdk/media/Mp4Writer.h"

#include "sdk/media/Failure.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace sdk {

Mp4Writer::~Mp4Writer() {
    if (oc_) {
        if (opened_) avio_closep(&oc_->pb);
        avformat_free_context(oc_);
    }
}

CodecContextPtr Mp4Writer::openSoundEncoder(int rate, int channels, int bitRate, std::string* error) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!ac) {
        fail(error, "no AAC encoder");
        return nullptr;
    }
    CodecContextPtr c(avcodec_alloc_context3(ac));
    if (!c) {
        fail(error, "out of memory");
        return nullptr;
    }
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitRate;
    c->time_base = AVRational{1, rate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the decoder's set-up in the track
    if (avcodec_open2(c.get(), ac, nullptr) < 0) {
        fail(error, "the AAC encoder does not open");
        return nullptr;
    }
    return c;
}

int Mp4Writer::soundFrameSize() const { return audio_ ? audio_->frame_size : 0; }

bool Mp4Writer::openVideo(const Options& o, std::string* error) {
    X264Setup::Picture p;
    p.width = o.width;
    p.height = o.height;
    p.timeBase = o.timeBase;
    p.frameRate = o.frameRate;
    p.globalHeader = (oc_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    if (!(video_ = o.video.open(p, error))) return false;
    avcodec_parameters_from_context(vs_->codecpar, video_.get());
    vs_->time_base = video_->time_base;
    vs_->sample_aspect_ratio = video_->sample_aspect_ratio;
    if (o.rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(vs_, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        // Written so that the media layer's reader (and FFmpeg's players) read back `rotation`
        // clockwise: the MP4 muxer stores the matrix transposed, which flips the angle's sign.
        if (matrix) av_display_rotation_set(matrix, o.rotation);
    }
    return true;
}

bool Mp4Writer::open(const std::string& path, const Options& o, std::string* error) {
    // "file:" so that no other protocol reads meaning into the name; the muxer reopens it by
    // this name to move the index first.
    const std::string url = "file:" + path;
    if (avformat_alloc_output_context2(&oc_, nullptr, "mp4", url.c_str()) < 0 || !oc_) return fail(error, "no MP4 muxer");
    pkt_ = newPacket();
    exactEnds_ = o.exactEnds;
    if (exactEnds_ && (!(heldPicture_ = newPacket()) || !(heldSound_ = newPacket()))) return fail(error, "out of memory");
    vs_ = avformat_new_stream(oc_, nullptr);
    if (!pkt_ || !vs_) return fail(error, "out of memory");
    if (o.copiedVideo) {
        if (avcodec_parameters_copy(vs_->codecpar, o.copiedVideo) < 0) return fail(error, "out of memory");
        vs_->codecpar->codec_tag = 0;
        vs_->time_base = o.timeBase;
        copiedTimeBase_ = o.timeBase;
        if (o.frameRate.num > 0) vs_->avg_frame_rate = o.frameRate;
    } else if (!openVideo(o, error)) {
        return false;
    }
    if (o.copiedSound) {
        as_ = avformat_new_stream(oc_, nullptr);
        if (!as_ || avcodec_parameters_copy(as_->codecpar, o.copiedSound) < 0) return fail(error, "out of memory");
        as_->codecpar->codec_tag = 0;
        as_->time_base = o.soundTimeBase;
        copiedSoundTimeBase_ = o.soundTimeBase;
    } else if (o.sound) {
        as_ = avformat_new_stream(oc_, nullptr);
        if (!as_) return fail(error, "out of memory");
        if (!(audio_ = openSoundEncoder(o.soundRate, o.soundChannels, o.audioBitRate, error))) return false;
        avcodec_parameters_from_context(as_->codecpar, audio_.get());
        as_->time_base = audio_->time_base;
    }
    if (!o.comment.empty()) av_dict_set(&oc_->metadata, "comment", o.comment.c_str(), 0);
    if (avio_open(&oc_->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return fail(error, "cannot write " + path);
    opened_ = true;
    AVDictionary* options = nullptr;
    if (o.faststart) av_dict_set(&options, "movflags", "+faststart", 0);
    if (o.fragmented) {
        // The index is written with the first fragment, once the sound encoder's priming is known,
        // so that the edit list trims it.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
        // Without an edit list for the sound's encoder delay, the muxer shifts every picture
        // after the first by that delay instead.
        av_dict_set(&options, "use_editlist", "1", 0);
        oc_->flush_packets = 1;
        // A stream that has no packet yet (sound not started) holds the other back no longer.
        oc_->max_interleave_delta = 500000;
    }
    const int rc = avformat_write_header(oc_, &options);
    av_dict_free(&options);
    if (rc < 0) return fail(error, "cannot start " + path);
    return true;
}

bool Mp4Writer::encode(AVCodecContext* ctx, AVStream* st, AVFrame* frame, std::string* error) {
    if (avcodec_send_frame(ctx, frame) < 0) return fail(error, "encoding failed");
    for (;;) {
        const int rc = avcodec_receive_packet(ctx, pkt_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return fail(error, "encoding failed");
        // The encoder leaves a picture's duration unset; the last one would then count for
        // nothing and the file would come out a frame short.
        if (ctx == video_.get() && pkt_->duration <= 0 && ctx->framerate.num > 0)
            pkt_->duration = av_rescale_q(1, av_inv_q(ctx->framerate), ctx->time_base);
        if (exactEnds_) {
            // Its duration is known when the next packet comes, or at the end.
            const bool picture = ctx == video_.get();
            AVPacket* held = (picture ? heldPicture_ : heldSound_).get();
            bool& isHeld = picture ? pictureHeld_ : soundHeld_;
            if (isHeld && !writeEncoded(held, ctx, st, error)) return false;
            av_packet_unref(held);
            av_packet_move_ref(held, pkt_.get());
            isHeld = true;
            continue;
        }
        if (!writeEncoded(pkt_.get(), ctx, st, error)) return false;
    }
}

bool Mp4Writer::writeEncoded(AVPacket* packet, AVCodecContext* ctx, AVStream* st, std::string* error) {
    av_packet_rescale_ts(packet, ctx->time_base, st->time_base);
    packet->stream_index = st->index;
    if (av_interleaved_write_frame(oc_, packet) < 0) return fail(error, "writing failed (disk full?)");
    return true;
}

bool Mp4Writer::writePicture(AVFrame* frame, std::string* error) {
    if (videoEnded_) return true;
    if (!frame) videoEnded_ = true;
    else frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (!video_) return true;  // the picture is copied
    if (!encode(video_.get(), vs_, frame, error)) return false;
    return frame || writeHeld(video_.get(), vs_, pictureEnd_, error);
}

bool Mp4Writer::writeHeld(AVCodecContext* ctx, AVStream* st, std::int64_t end, std::string* error) {
    const bool picture = ctx == video_.get();
    bool& isHeld = picture ? pictureHeld_ : soundHeld_;
    if (!isHeld) return true;
    isHeld = false;
    AVPacket* last = (picture ? heldPicture_ : heldSound_).get();
    if (end > last->pts && (picture || end < last->pts + last->duration)) last->duration = end - last->pts;
    return writeEncoded(last, ctx, st, error);
}

bool Mp4Writer::writeCopied(AVPacket* packet, AVStream* st, AVRational timeBase, std::string* error) {
    if (!st || timeBase.num <= 0) return fail(error, "no copied track to write");
    av_packet_rescale_ts(packet, timeBase, st->time_base);
    packet->stream_index = st->index;
    packet->pos = -1;
    if (av_interleaved_write_frame(oc_, packet) < 0) return fail(error, "writing failed (disk full?)");
    return true;
}

bool Mp4Writer::writeVideoPacket(AVPacket* packet, std::string* error) {
    return writeCopied(packet, videoEnded_ ? nullptr : vs_, copiedTimeBase_, error);
}

bool Mp4Writer::writeSoundPacket(AVPacket* packet, std::string* error) {
    return writeCopied(packet, audioEnded_ ? nullptr : as_, copiedSoundTimeBase_, error);
}

bool Mp4Writer::writeSound(AVFrame* frame, std::string* error) {
    if (!audio_ || audioEnded_) return true;
    if (!frame) audioEnded_ = true;
    else soundFed_ += frame->nb_samples;
    if (!encode(audio_.get(), as_, frame, error)) return false;
    // The encoder pads its last frame; the sound ends with the last sample fed (its packets
    // are timed with the priming before 0).
    return frame || writeHeld(audio_.get(), as_, soundFed_, error);
}

bool Mp4Writer::finish(std::string* error, std::int64_t pictureEnd) {
    pictureEnd_ = pictureEnd;
    if (!writePicture(nullptr, error) || !writeSound(nullptr, error)) return false;
    if (av_write_trailer(oc_) < 0) return fail(error, "cannot finish the file");
    if (avio_closep(&oc_->pb) < 0) {
        opened_ = false;
        return fail(error, "cannot close the file");
    }
    opened_ = false;
    return true;
}

}  // namespace sdk
