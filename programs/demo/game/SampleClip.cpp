/*
 * Renders the sample game picture by picture and encodes it with a matching sound track into an
 * MP4 file. `ensure` calls `make` only when the path holds no readable video. `make` sets up the
 * encoders, writes the header, then alternates pictures and sound so that the two stay close
 * together in the file, and ends with a flush and the trailer. All of this goes to a temporary
 * file that takes the final name only when complete. `Encoder` owns the FFmpeg objects, so each
 * early return releases them.
 */
#include "programs/demo/game/SampleClip.h"

#include "platform/foundation/UniqueFile.h"
#include "platform/media/MediaFile.h"
#include "platform/render/Renderer.h"
#include "platform/ui/View.h"
#include "sdk/media/Failure.h"
#include "programs/demo/game/GameScene.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace demo {

using namespace sdk;

namespace {

// Everything the encoder holds, let go in one place whatever path the run takes.
struct Encoder {
    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Both streams belong to `oc` and are freed with it, so the destructor leaves them alone.
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    // True while `oc->pb` is open and has to be closed by the destructor.
    bool opened = false;

    ~Encoder() {
        // These free functions accept null, so the destructor works however far the setup came.
        // The file is closed before its context is freed, since `pb` is reached through it.
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (oc) {
            if (opened) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }

    bool drain(AVCodecContext* ctx, AVStream* st) {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx, pkt);
            // EAGAIN means the encoder wants more input and EOF that it is flushed; both are a
            // normal end of this round.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The last picture's own length too, so that the track lasts as long as the clip.
            if (ctx->codec_type == AVMEDIA_TYPE_VIDEO && pkt->duration <= 0) pkt->duration = 1;
            // Packets carry the encoder's units, but the muxer may have chosen others for the
            // stream when the header was written. From 1/30 to 1/15360, time 3 becomes 1536.
            av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            // The muxer takes over the packet's data and leaves `pkt` blank, ready for the next
            // receive.
            if (av_interleaved_write_frame(oc, pkt) < 0) return false;
        }
    }
    // A null frame tells the encoder that no more will come, and the drain then fetches what it
    // still held back.
    bool send(AVCodecContext* ctx, AVStream* st, AVFrame* f) {
        return avcodec_send_frame(ctx, f) >= 0 && drain(ctx, st);
    }
};

// A soft two-note bass line with a bright blip each time the hero lands.
float soundAt(double t) {
    const double pi = std::numbers::pi;
    const double beat = std::fmod(t, 0.5);
    // The bass plays 110 Hz for one second and 146.8 Hz for the next, struck anew each half
    // second; the decay takes a note to about 5% before the next one.
    const double bassHz = std::fmod(t, 2.0) < 1.0 ? 110 : 146.8;
    double s = 0.12 * std::sin(2 * pi * bassHz * t) * std::exp(-beat * 6);
    // The same period as in `GameScene::layoutAt`, so the blip falls on the moment the drawn hero
    // lands. The two parts add up to 0.30 at most, well within full scale.
    const double land = std::fmod(t, GameScene::kHopSeconds);
    s += 0.18 * std::sin(2 * pi * 880 * t) * std::exp(-land * 18);
    return static_cast<float>(s);
}

}  // namespace

bool SampleClip::ensure(const std::string& path, const Options& options, std::string* error,
                        const std::function<void(double)>& progress) {
    // A file that opens and has a video stream is kept whatever the options say, and progress is
    // not reported for it.
    if (auto f = av::MediaFile::open(path, nullptr); f && f->videoStream() >= 0) return true;
    return make(path, options, error, progress);
}

bool SampleClip::make(const std::string& path, const Options& o, std::string* error,
                      const std::function<void(double)>& progress) {
    // Written as !(seconds > 0) so that a NaN length is refused as well.
    if (o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096 || o.fps < 1 || o.fps > 120 ||
        !(o.seconds > 0) || o.seconds > 600)
        return fail(error, "sample clip: size, rate or length out of range");
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code is not looked at here: without the directory, creating the temporary file
    // just below fails and reports it.
    if (const fs::path dir = fs::path(path).parent_path(); !dir.empty()) fs::create_directories(dir, ec);
    // Written under a name of its own (made with O_EXCL, so never a planted link), renamed over
    // the path when whole.
    std::string part, why;
    // Beside the path means on the same file system, which the final rename needs. Only the name
    // is kept, as FFmpeg opens the file itself.
    const int partFd = fnd::UniqueFile::createBeside(path, ".part-", &part, &why);
    if (partFd < 0) return fail(error, "sample clip: " + why);
    ::close(partFd);
    // Declared before the encoder, so it runs after the file is closed: no half clip stays.
    struct RemovePart {
        std::string path;
        ~RemovePart() {
            // After a successful rename the name is gone and removing it does nothing.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removePart{part};

    Encoder e;
    // The format is given by name, so it does not depend on how the temporary file is called.
    if (avformat_alloc_output_context2(&e.oc, nullptr, "mp4", part.c_str()) < 0 || !e.oc)
        return fail(error, "sample clip: no MP4 muxer");
    const AVCodec* vc = avcodec_find_encoder_by_name("libx264");
    if (!vc) vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) return fail(error, "sample clip: no video encoder");
    e.vs = avformat_new_stream(e.oc, nullptr);
    e.video = avcodec_alloc_context3(vc);
    e.pkt = av_packet_alloc();
    if (!e.vs || !e.video || !e.pkt) return fail(error, "sample clip: out of memory");
    e.video->width = o.width;
    e.video->height = o.height;
    // With a time base of one picture, a frame's timestamp is simply its number.
    e.video->time_base = AVRational{1, o.fps};
    e.video->framerate = AVRational{o.fps, 1};
    // A keyframe each second: the editor's thumbnails are keyframes.
    e.video->gop_size = o.keyframeEvery > 0 ? o.keyframeEvery : o.fps;
    e.video->max_b_frames = std::max(0, o.bFrames);
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    e.video->bit_rate = 3'000'000;
    // MP4 keeps the codec's setup data in the file's header and not in the stream. The flag must
    // be set before the encoder opens.
    if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (vc->id == AV_CODEC_ID_H264) {
        av_opt_set(e.video->priv_data, "preset", "veryfast", 0);
        av_opt_set(e.video->priv_data, "crf", "23", 0);
        // Keyframes and anchors where asked, not where the scene changes.
        if (o.bFrames > 0 || o.keyframeEvery > 0) av_opt_set(e.video->priv_data, "x264-params", "b-adapt=0:scenecut=0", 0);
    }
    if (avcodec_open2(e.video, vc, nullptr) < 0) return fail(error, "sample clip: the video encoder does not open");
    // Copied after opening, because only then does the encoder have its setup data for the header.
    avcodec_parameters_from_context(e.vs->codecpar, e.video);
    e.vs->time_base = e.video->time_base;

    if (o.sound) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // Without an AAC encoder the clip is made silent; one that is there but does not open is
        // an error.
        if (ac && (e.as = avformat_new_stream(e.oc, nullptr)) && (e.audio = avcodec_alloc_context3(ac))) {
            e.audio->sample_rate = 44100;
            e.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_default(&e.audio->ch_layout, 2);
            e.audio->bit_rate = 128000;
            e.audio->time_base = AVRational{1, 44100};
            if (e.oc->oformat->flags & AVFMT_GLOBALHEADER) e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (avcodec_open2(e.audio, ac, nullptr) < 0) return fail(error, "sample clip: the AAC encoder does not open");
            avcodec_parameters_from_context(e.as->codecpar, e.audio);
            e.as->time_base = e.audio->time_base;
            e.aframe = av_frame_alloc();
            if (!e.aframe) return fail(error, "sample clip: out of memory");
            e.aframe->format = AV_SAMPLE_FMT_FLTP;
            e.aframe->sample_rate = 44100;
            // The encoder dictates how many samples a frame holds; 0 means it takes any number,
            // and 1024 is used then.
            e.aframe->nb_samples = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
            av_channel_layout_copy(&e.aframe->ch_layout, &e.audio->ch_layout);
            if (av_frame_get_buffer(e.aframe, 0) < 0) return fail(error, "sample clip: out of memory");
        }
    }

    if (avio_open(&e.oc->pb, part.c_str(), AVIO_FLAG_WRITE) < 0) return fail(error, "sample clip: cannot write " + part);
    e.opened = true;
    // The streams must be complete by now, as the header describes them; it may also change their
    // time bases.
    if (avformat_write_header(e.oc, nullptr) < 0) return fail(error, "sample clip: cannot start the file");

    e.vframe = av_frame_alloc();
    if (!e.vframe) return fail(error, "sample clip: out of memory");
    e.vframe->format = AV_PIX_FMT_YUV420P;
    e.vframe->width = o.width;
    e.vframe->height = o.height;
    if (av_frame_get_buffer(e.vframe, 0) < 0) return fail(error, "sample clip: out of memory");
    e.sws = sws_getContext(o.width, o.height, AV_PIX_FMT_RGB32, o.width, o.height, AV_PIX_FMT_YUV420P,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.sws) return fail(error, "sample clip: no colour converter");

    // The scene is laid out in points at half the pixel size and drawn at scale 2: a 1136 x 640
    // clip shows a 568 x 320 screen.
    GameScene scene(o.width / 2.0, o.height / 2.0);
    gfx::Renderer renderer(2);
    // Rounded, not cut, so that a product just below a whole number does not lose a picture; 2.5 s
    // at 30 a second gives 75.
    const auto frames = static_cast<std::int64_t>(std::llround(o.seconds * o.fps));
    std::int64_t audioPts = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / o.fps;
        scene.layoutAt(t);
        const gfx::Bitmap bitmap = renderer.renderView(*scene.view());
        if (bitmap.isEmpty() || bitmap.width() != o.width || bitmap.height() != o.height)
            return fail(error, "sample clip: the scene did not draw");
        // The encoder may still refer to the last picture's buffer; this gives the frame a buffer
        // of its own before it is overwritten.
        if (av_frame_make_writable(e.vframe) < 0) return fail(error, "sample clip: out of memory");
        const std::uint8_t* src[4] = {bitmap.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {bitmap.stride(), 0, 0, 0};
        sws_scale(e.sws, src, srcStride, 0, o.height, e.vframe->data, e.vframe->linesize);
        e.vframe->pts = i;
        if (!e.send(e.video, e.vs, e.vframe)) return fail(error, "sample clip: video encoding failed");
        // Sound up to the end of this picture.
        while (e.audio && audioPts < static_cast<std::int64_t>((t + 1.0 / o.fps) * 44100)) {
            // At 30 pictures a second the first ends near sample 1470, so with 1024 samples a
            // frame two sound frames go with it. The second ends near 2940 and needs only one
            // more, from 2048 to 3072.
            if (av_frame_make_writable(e.aframe) < 0) return fail(error, "sample clip: out of memory");
            auto* l = reinterpret_cast<float*>(e.aframe->data[0]);
            auto* r = reinterpret_cast<float*>(e.aframe->data[1]);
            // The time comes from the running sample count and not from the picture, so the wave
            // goes on without a break from frame to frame.
            for (int k = 0; k < e.aframe->nb_samples; ++k) l[k] = r[k] = soundAt((audioPts + k) / 44100.0);
            e.aframe->pts = audioPts;
            audioPts += e.aframe->nb_samples;
            if (!e.send(e.audio, e.as, e.aframe)) return fail(error, "sample clip: sound encoding failed");
        }
        // Reported once per second of clip, as a fraction below 1; the final 1 comes only after
        // the rename.
        if (progress && i % o.fps == 0) progress(static_cast<double>(i) / frames);
    }
    // Encoders hold frames back, B-frames above all, so both are flushed before the trailer;
    // otherwise the clip would lose its end.
    if (!e.send(e.video, e.vs, nullptr) || (e.audio && !e.send(e.audio, e.as, nullptr)))
        return fail(error, "sample clip: finishing the streams failed");
    if (av_write_trailer(e.oc) < 0) return fail(error, "sample clip: cannot finish the file");
    // Closed before the rename, so that buffered data is on file when the clip appears under its
    // name. Clearing `opened` keeps the destructor from closing it again.
    avio_closep(&e.oc->pb);
    e.opened = false;
    fs::rename(part, path, ec);
    if (ec) return fail(error, "sample clip: cannot move the clip into place: " + ec.message());
    if (progress) progress(1);
    return true;
}

}  // namespace demo
