/*
 * Encodes live pictures, and mono sound when a sample rate is set, into an MP4 file with FFmpeg.
 * create opens the encoders and the file and writes the header; addVideo and addAudio then pass
 * frames through the shared write method, and finish drains the encoders before it writes the
 * trailer. One packet and one audio frame object are reused throughout. The first encoding error
 * sets failed_, after which further pictures and sound are refused and finish reports failure.
 */
#include "sim/capture/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool VideoEncoder::available() { return avcodec_find_encoder_by_name("libx264") != nullptr; }

std::unique_ptr<VideoEncoder> VideoEncoder::create(const std::string& path, const Settings& s, std::string* error) {
    // The encoders' own chatter would reach stderr; failures are reported to the caller.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // Owned from the start, so each early return below releases through the destructor whatever
    // was already allocated.
    std::unique_ptr<VideoEncoder> e(new VideoEncoder());
    e->settings_ = s;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        fail(error, "this FFmpeg has no libx264 encoder");
        return nullptr;
    }
    // YUV 4:2:0 halves the colour planes in both directions, so the width and height have to be
    // even.
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.fps <= 0) {
        fail(error, "unusable picture size");
        return nullptr;
    }
    if (avformat_alloc_output_context2(&e->out_, nullptr, "mp4", nullptr) < 0 || !e->out_) {
        fail(error, "cannot make an MP4 writer");
        return nullptr;
    }
    e->pkt_ = av_packet_alloc();
    e->venc_ = avcodec_alloc_context3(h264);
    e->vst_ = avformat_new_stream(e->out_, nullptr);
    if (!e->pkt_ || !e->venc_ || !e->vst_) {
        fail(error, "out of memory");
        return nullptr;
    }
    e->venc_->width = s.width;
    e->venc_->height = s.height;
    e->venc_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Video timestamps count frames: at 30 fps a pts of 45 stands for 1.5 seconds.
    e->venc_->time_base = AVRational{1, s.fps};
    e->venc_->framerate = AVRational{s.fps, 1};
    // At most two seconds lie between key frames, for example 60 pictures at 30 fps, which bounds
    // how much a player must decode after a seek.
    e->venc_->gop_size = s.fps * 2;
    e->venc_->thread_count = 2;
    // MP4 keeps the codec's parameters in its header, not in the stream. The flag works only if
    // set before avcodec_open2.
    e->venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Camera pictures arrive live: no look-ahead, so the encoder keeps pace frame by frame.
    av_opt_set(e->venc_->priv_data, "preset", "veryfast", 0);
    av_opt_set(e->venc_->priv_data, "tune", "zerolatency", 0);
    av_opt_set(e->venc_->priv_data, "crf", "23", 0);
    if (avcodec_open2(e->venc_, h264, nullptr) < 0 || avcodec_parameters_from_context(e->vst_->codecpar, e->venc_) < 0) {
        fail(error, "cannot open the H.264 encoder");
        return nullptr;
    }
    // Only a wish: the muxer may pick another time base when the header is written, which is why
    // write rescales each packet.
    e->vst_->time_base = e->venc_->time_base;
    if (s.rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(e->vst_, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        // Written so that the media layer's reader (and FFmpeg's players) read back `rotation`
        // clockwise: the MP4 muxer stores the matrix transposed, which flips the angle's sign.
        if (matrix) av_display_rotation_set(matrix, s.rotation);
    }
    // Without a sample rate no audio encoder is made, and addAudio and finish test aenc_ for that.
    if (s.sampleRate > 0) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        e->aenc_ = aac ? avcodec_alloc_context3(aac) : nullptr;
        e->ast_ = avformat_new_stream(e->out_, nullptr);
        e->aframe_ = av_frame_alloc();
        if (!e->aenc_ || !e->ast_ || !e->aframe_) {
            fail(error, "no AAC encoder");
            return nullptr;
        }
        e->aenc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        e->aenc_->sample_rate = s.sampleRate;
        e->aenc_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        e->aenc_->bit_rate = 96000;
        e->aenc_->time_base = AVRational{1, s.sampleRate};
        e->aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e->aenc_, aac, nullptr) < 0 ||
            avcodec_parameters_from_context(e->ast_->codecpar, e->aenc_) < 0) {
            fail(error, "cannot open the AAC encoder");
            return nullptr;
        }
        e->ast_->time_base = e->aenc_->time_base;
    }
    // "file:" so that no other protocol reads meaning into the name.
    if (avio_open(&e->out_->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE) < 0) {
        fail(error, "cannot write " + path);
        return nullptr;
    }
    if (avformat_write_header(e->out_, nullptr) < 0) {
        fail(error, "cannot write the MP4 header");
        return nullptr;
    }
    e->headerWritten_ = true;
    return e;
}

VideoEncoder::~VideoEncoder() {
    av_frame_free(&aframe_);
    av_packet_free(&pkt_);
    avcodec_free_context(&venc_);
    avcodec_free_context(&aenc_);
    if (out_) {
        // avio_closep in finish sets pb to null, so the file is closed here only when finish did
        // not get that far.
        if (out_->pb) avio_closep(&out_->pb);
        avformat_free_context(out_);
    }
}

// Sends one frame, or null to flush, then collects packets until the encoder wants more input or
// has ended. One frame may give no packet or several, so EAGAIN counts as success.
bool VideoEncoder::write(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    if (avcodec_send_frame(enc, frame) < 0) return false;
    for (;;) {
        const int rc = avcodec_receive_packet(enc, pkt_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        // Each picture lasts one frame; without it the MP4's last picture would have no length.
        if (enc == venc_ && pkt_->duration <= 0) pkt_->duration = 1;
        // From the encoder's units to the stream's: with a stream time base of 1/15360, pts 45 at
        // 30 fps becomes 23040.
        av_packet_rescale_ts(pkt_, enc->time_base, st->time_base);
        pkt_->stream_index = st->index;
        // This call takes over the packet's contents and leaves pkt_ blank for the next round.
        if (av_interleaved_write_frame(out_, pkt_) < 0) return false;
    }
}

// A picture no later than the last one is dropped and still reported as success, so a repeated
// timestamp does not end the recording. videoFrames_ does not count it.
bool VideoEncoder::addVideo(AVFrame* picture, std::int64_t pts) {
    if (failed_ || finished_) return false;
    // Pictures only go forward in time.
    if (pts <= lastPts_) return true;
    picture->pts = lastPts_ = pts;
    if (!write(venc_, vst_, picture)) return !(failed_ = true);
    ++videoFrames_;
    return true;
}

bool VideoEncoder::encodeAudioFrame(int samples) {
    // The encoder may still hold the previous buffer, so the frame lets go of it and gets a new
    // one instead of overwriting it.
    av_frame_unref(aframe_);
    aframe_->format = AV_SAMPLE_FMT_FLTP;
    aframe_->sample_rate = settings_.sampleRate;
    aframe_->nb_samples = samples;
    av_channel_layout_copy(&aframe_->ch_layout, &aenc_->ch_layout);
    if (av_frame_get_buffer(aframe_, 0) < 0) return false;
    std::memcpy(aframe_->data[0], pending_.data(), sizeof(float) * static_cast<std::size_t>(samples));
    pending_.erase(pending_.begin(), pending_.begin() + samples);
    // The audio time base is one sample, so the pts is the number of samples sent before: 0, 1024,
    // 2048 with frames of 1024.
    aframe_->pts = audioPts_;
    audioPts_ += samples;
    return write(aenc_, ast_, aframe_);
}

bool VideoEncoder::addAudio(const float* samples, std::size_t count) {
    if (!aenc_ || failed_ || finished_) return false;
    // Calls may bring any number of samples; they gather here until a whole frame is there. With
    // frames of 1024, two calls of 700 encode one frame and leave 376 waiting.
    pending_.insert(pending_.end(), samples, samples + count);
    const int frame = aenc_->frame_size > 0 ? aenc_->frame_size : 1024;
    while (pending_.size() >= static_cast<std::size_t>(frame))
        if (!encodeAudioFrame(frame)) return !(failed_ = true);
    return true;
}

bool VideoEncoder::finish(std::string* error) {
    if (finished_) return fail(error, "already finished");
    finished_ = true;
    if (failed_) return fail(error, "encoding failed");
    // A null frame flushes the encoder. From here each step runs even after an earlier one failed,
    // because ok is the last operand of each &&, so the file is still closed.
    bool ok = write(venc_, vst_, nullptr);
    if (aenc_) {
        // The last, shorter frame: the AAC encoder takes one at the end.
        if (!pending_.empty()) ok = encodeAudioFrame(static_cast<int>(pending_.size())) && ok;
        ok = write(aenc_, ast_, nullptr) && ok;
    }
    ok = av_write_trailer(out_) == 0 && ok;
    ok = avio_closep(&out_->pb) == 0 && ok;
    return ok || fail(error, "cannot finish the MP4");
}

}  // namespace sim
