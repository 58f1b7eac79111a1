/*
 * Turns a set of x264 options into an open libx264 encoder, or into text that identifies the
 * options. The named set-ups return plain values; open() combines one with the size, timing and
 * colour range of a picture. Options left at zero or empty are neither passed to the encoder nor
 * named in the text.
 */
#include "sdk/media/X264Setup.h"

#include "sdk/media/Failure.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace sdk {

X264Setup X264Setup::live(int gopSize, int threads) {
    X264Setup s;
    s.tune = "zerolatency";
    s.gopSize = gopSize;
    s.threads = threads;
    return s;
}

X264Setup X264Setup::exported() { return X264Setup{}; }

// Gives the same values as exported(), so describe() cannot tell the two apart.
X264Setup X264Setup::exportedWithFace() { return X264Setup{}; }

// The defaults give "x264 veryfast crf 23"; live(30, 2) adds " tune zerolatency keyint 30 threads
// 2". Changing the wording changes every key built from it.
std::string X264Setup::describe() const {
    std::string text = "x264 " + preset + " crf " + std::to_string(crf);
    if (!tune.empty()) text += " tune " + tune;
    if (gopSize > 0) text += " keyint " + std::to_string(gopSize);
    if (threads > 0) text += " threads " + std::to_string(threads);
    if (!profile.empty()) text += " profile " + profile;
    if (!params.empty()) text += " " + params;
    return text;
}

CodecContextPtr X264Setup::open(const Picture& p, std::string* error) const {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        fail(error, "no libx264 encoder");
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        fail(error, "out of memory");
        return nullptr;
    }
    ctx->width = p.width;
    ctx->height = p.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = p.timeBase;
    if (p.frameRate.num > 0) ctx->framerate = p.frameRate;
    ctx->sample_aspect_ratio = p.aspect.num > 0 ? p.aspect : AVRational{1, 1};
    ctx->color_range = static_cast<AVColorRange>(p.colorRange);
    if (p.globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (gopSize > 0) ctx->gop_size = gopSize;
    if (threads > 0) ctx->thread_count = threads;
    // These are libx264's private options, which it reads while opening, so they are set before
    // avcodec_open2.
    av_opt_set(ctx->priv_data, "preset", preset.c_str(), 0);
    if (!tune.empty()) av_opt_set(ctx->priv_data, "tune", tune.c_str(), 0);
    av_opt_set(ctx->priv_data, "crf", std::to_string(crf).c_str(), 0);
    if (!profile.empty()) av_opt_set(ctx->priv_data, "profile", profile.c_str(), 0);
    if (!params.empty()) av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        fail(error, "the H.264 encoder does not open");
        return nullptr;
    }
    return ctx;
}

}  // namespace sdk
