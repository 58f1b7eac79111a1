/*
 * Encodes RGBA pictures and stereo float sound into one MP4 file with FFmpeg. open sets up both
 * encoders, the colour converter and the file header; picture and sound then feed frames to
 * State::send, which writes out the packets that are ready. finish drains the encoders and
 * completes the file, and must come last. State owns the FFmpeg objects and frees them, also when
 * open gives up halfway.
 */
#include "ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

// Index 0 is pictures and index 1 is sound in each of the paired arrays, and the same number is
// the stream index in the file.
struct ClipWriter::State {
    AVFormatContext* file = nullptr;
    AVCodecContext* codecs[2] = {nullptr, nullptr};  // pictures, sound
    AVStream* streams[2] = {nullptr, nullptr};
    AVFrame* frames[2] = {nullptr, nullptr};
    AVPacket* packet = av_packet_alloc();
    SwsContext* toYuv = nullptr;
    std::vector<float> pending[2];  // sound not yet a whole AAC frame, per channel
    // soundAt counts samples per channel. lastPicture is in milliseconds and starts at -1 so that
    // a picture at time 0 is accepted.
    std::int64_t soundAt = 0, lastPicture = -1;
    bool open = false;

    // Works on a half-built state, as the pointers start null and the free calls accept null. The
    // file must be closed before its context, which holds pb, is freed.
    ~State() {
        for (auto*& f : frames) av_frame_free(&f);
        for (auto*& c : codecs) avcodec_free_context(&c);
        av_packet_free(&packet);
        sws_freeContext(toYuv);
        if (file && open) avio_closep(&file->pb);
        avformat_free_context(file);
    }

    // Sends a frame (none: the end) and writes what comes out.
    bool send(int i, AVFrame* frame) {
        if (avcodec_send_frame(codecs[i], frame) < 0) return false;
        // An encoder may hold frames back, so one frame can yield no packet or several.
        while (avcodec_receive_packet(codecs[i], packet) == 0) {
            // A picture lasts until the next; the last one would otherwise count for nothing.
            if (i == 0 && packet->duration <= 0) packet->duration = 1000 / 60;
            // Encoder ticks become stream ticks. The stream's time base is read here because
            // writing the header may change it. The duration is set before this, in milliseconds:
            // 1000 / 60 = 16.
            av_packet_rescale_ts(packet, codecs[i]->time_base, streams[i]->time_base);
            packet->stream_index = i;
            if (av_interleaved_write_frame(file, packet) < 0) return false;
        }
        return true;
    }

    AVCodecContext* add(const AVCodec* codec) {
        AVCodecContext* c = avcodec_alloc_context3(codec);
        // Formats such as MP4 keep the codec setup in the file header, not in the packets. The
        // flag has to be set before the encoder is opened.
        if (c && (file->oformat->flags & AVFMT_GLOBALHEADER)) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        return c;
    }
};

std::unique_ptr<ClipWriter> ClipWriter::open(const std::string& path, int width, int height, std::string* error) {
    av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are not the game's output
    auto s = std::make_unique<State>();
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    // The prefix keeps a path containing a colon from being taken for another protocol.
    const std::string url = "file:" + path;
    if (avformat_alloc_output_context2(&s->file, nullptr, "mp4", url.c_str()) < 0) return fail("no MP4 muxer");
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!h264 || !aac) return fail("no H.264 or AAC encoder");
    AVCodecContext* v = s->codecs[0] = s->add(h264);
    AVCodecContext* a = s->codecs[1] = s->add(aac);
    if (!v || !a) return fail("out of memory");
    // This pixel format stores colour at half size each way, so the sides are rounded down to
    // even: 641 becomes 640.
    v->width = width & ~1;
    v->height = height & ~1;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // Picture times are whole milliseconds, so pictures need not be evenly spaced; the rate of 60
    // is only a hint to the encoder.
    v->time_base = AVRational{1, 1000};
    v->framerate = AVRational{60, 1};
    av_opt_set(v->priv_data, "preset", "veryfast", 0);
    a->sample_rate = 48000;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&a->ch_layout, 2);
    a->time_base = AVRational{1, 48000};
    for (int i = 0; i < 2; ++i) {
        s->streams[i] = avformat_new_stream(s->file, nullptr);
        s->frames[i] = av_frame_alloc();
        if (!s->streams[i] || !s->frames[i] || avcodec_open2(s->codecs[i], i ? aac : h264, nullptr) < 0)
            return fail("an encoder does not open");
        // Copied after opening, since the encoder fills in its setup data only then.
        avcodec_parameters_from_context(s->streams[i]->codecpar, s->codecs[i]);
        s->streams[i]->time_base = s->codecs[i]->time_base;
    }
    AVFrame* f = s->frames[0];
    f->format = v->pix_fmt;
    f->width = v->width;
    f->height = v->height;
    s->toYuv = sws_getContext(width, height, AV_PIX_FMT_RGBA, v->width, v->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
    if (av_frame_get_buffer(f, 0) < 0 || !s->toYuv) return fail("out of memory");
    if (avio_open(&s->file->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot write the file");
    // Set only once the file is open; it tells the destructor that there is something to close.
    s->open = true;
    AVDictionary* options = nullptr;
    // Moves the index to the front of the file when it is finished, so playback can start before
    // the whole file is read.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(s->file, &options);
    av_dict_free(&options);
    if (rc < 0) return fail("cannot start the file");
    return std::unique_ptr<ClipWriter>(new ClipWriter(std::move(s)));
}

ClipWriter::ClipWriter(std::unique_ptr<State> state) : s_(std::move(state)) {}
ClipWriter::~ClipWriter() = default;

bool ClipWriter::picture(const std::uint8_t* rgba, int stride, double seconds) {
    const std::int64_t at = std::llround(seconds * 1000);
    // Times must grow by at least a millisecond: 0.0101 and 0.0104 both round to 10, so the second
    // is refused. The encoder may still refer to the last picture's buffer, hence the call that
    // makes the frame writable before it is overwritten.
    if (at <= s_->lastPicture || av_frame_make_writable(s_->frames[0]) < 0) return false;
    AVFrame* f = s_->frames[0];
    const std::uint8_t* src[1] = {rgba};
    sws_scale(s_->toYuv, src, &stride, 0, f->height, f->data, f->linesize);
    f->pts = s_->lastPicture = at;
    return s_->send(0, f);
}

// count is per channel, so 2 * count interleaved values are read and split into two queues of
// equal length.
bool ClipWriter::sound(const float* samples, int count) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 2; ++c) s_->pending[c].push_back(samples[2 * i + c]);
    // The encoder takes frames of a fixed size. If that is 1024, a call with 1500 samples sends
    // one frame and keeps 476; 600 more make 1076, which sends another and keeps 52.
    const auto size = static_cast<std::size_t>(s_->codecs[1]->frame_size);
    while (s_->pending[0].size() >= size) {
        AVFrame* f = s_->frames[1];
        // A fresh buffer each time, as the encoder may still hold the previous one. This also
        // clears the fields, so they are set again.
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = 48000;
        f->nb_samples = static_cast<int>(size);
        av_channel_layout_default(&f->ch_layout, 2);
        if (av_frame_get_buffer(f, 0) < 0) return false;
        for (int c = 0; c < 2; ++c) {
            std::copy_n(s_->pending[c].begin(), size, reinterpret_cast<float*>(f->data[c]));
            s_->pending[c].erase(s_->pending[c].begin(), s_->pending[c].begin() + static_cast<std::ptrdiff_t>(size));
        }
        f->pts = s_->soundAt;
        s_->soundAt += static_cast<std::int64_t>(size);
        if (!s_->send(1, f)) return false;
    }
    return true;
}

bool ClipWriter::finish(std::string* error) {
    // A null frame makes an encoder give up what it still holds; both must be drained before the
    // trailer is written.
    bool ok = s_->send(0, nullptr) && s_->send(1, nullptr) && av_write_trailer(s_->file) >= 0;
    // The close stands first in the condition so that it runs even after a failure.
    ok = avio_closep(&s_->file->pb) >= 0 && ok;
    // Keeps the destructor from closing the file again.
    s_->open = false;
    if (!ok && error) *error = "cannot finish the file";
    return ok;
}
