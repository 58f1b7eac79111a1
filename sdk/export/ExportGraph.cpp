#include "sdk/export/ExportGraph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstdio>
#include <vector>

namespace sdk {

namespace {

std::string rational(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

std::string pictureSource(const ExportGraph::Picture& p) {
    const AVRational sar = p.aspect.num > 0 && p.aspect.den > 0 ? p.aspect : AVRational{1, 1};
    return "video_size=" + std::to_string(p.width) + "x" + std::to_string(p.height) +
           ":pix_fmt=" + std::to_string(p.format) + ":time_base=" + rational(p.timeBase) +
           ":pixel_aspect=" + rational(sar);
}

// Turns the stored picture the way its display matrix shows it.
std::string upright(int rotation) {
    switch (rotation) {
        case 90: return "transpose=clock,";
        case 180: return "hflip,vflip,";
        case 270: return "transpose=cclock,";
        default: return "";
    }
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

}  // namespace

ExportGraph::~ExportGraph() { avfilter_graph_free(&graph_); }

std::string ExportGraph::soundSource(const Sound& s) {
    AVChannelLayout layout{};
    if (s.layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&s.layout) == 0)
        av_channel_layout_default(&layout, s.layout.nb_channels > 0 ? s.layout.nb_channels : 1);
    else
        av_channel_layout_copy(&layout, &s.layout);
    char name[128] = "";
    av_channel_layout_describe(&layout, name, sizeof name);
    av_channel_layout_uninit(&layout);
    const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(s.format));
    return "time_base=" + rational(s.timeBase) + ":sample_rate=" + std::to_string(s.rate) +
           ":sample_fmt=" + (fmt ? fmt : "flt") + ":channel_layout=" + name;
}

bool ExportGraph::build(const Layout& l, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = "export graph: " + why;
        return false;
    };
    graph_ = avfilter_graph_alloc();
    if (!graph_) return fail("out of memory");
    struct Open {
        std::string label;
        AVFilterContext* ctx;
    };
    std::vector<Open> sources, sinks;
    auto make = [&](const char* filter, const char* name, const std::string& args, AVFilterContext** out) {
        return avfilter_graph_create_filter(out, avfilter_get_by_name(filter), name,
                                            args.empty() ? nullptr : args.c_str(), nullptr, graph_) >= 0;
    };

    if (!make("buffer", "clip", pictureSource(l.clip), &clipIn_)) return fail("the clip's picture is not accepted");
    sources.push_back({"clip", clipIn_});
    // 4:2:0 needs even sides: an odd clip loses its last row or column.
    std::string text = "[clip]" + upright(l.clip.rotation) + "crop=trunc(iw/2)*2:trunc(ih/2)*2,setsar=1";
    if (l.face) {
        if (!make("buffer", "face", pictureSource(*l.face), &faceIn_)) return fail("the face picture is not accepted");
        sources.push_back({"face", faceIn_});
        const std::string side = std::to_string(l.faceSide);
        text += "[base];[face]" + upright(l.face->rotation) + "scale=" + side + ":" + side +
                ":force_original_aspect_ratio=increase,crop=" + side + ":" + side +
                ",setsar=1[pip];[base][pip]overlay=x=main_w-" + std::to_string(l.faceMargin + l.faceSide) +
                ":y=main_h-" + std::to_string(l.faceMargin + l.faceSide) +
                // The last picture stays until the commentary's end (a camera's rate need not be
                // the game's), and no longer: a short face ends its picture.
                ":eof_action=repeat:enable='lt(t," + number(l.faceEnd) + ")':format=yuv420";
    }
    if (l.withPicture) {
        text += ",format=yuv420p[vout]";
        if (!make("buffersink", "vout", "", &pictureOut_)) return fail("no picture sink");
        sinks.push_back({"vout", pictureOut_});
    } else {
        text += ",nullsink";  // the picture is copied, not filtered: its chain ends unread
    }

    const std::string length = number(l.length);
    const std::string fit = "aresample=" + std::to_string(kRate) +
                            ":async=1:min_hard_comp=0.01:first_pts=0,aformat=sample_fmts=fltp:channel_layouts=stereo";
    std::vector<std::string> mixed{"[quiet]"};
    std::string weights = "1";
    if (l.game || l.comment) {
        // Silence of the exact length under everything: the track is as long as the picture even
        // when the clip has no sound or the commentary stops early.
        text += ";anullsrc=r=" + std::to_string(kRate) + ":cl=stereo,atrim=end_sample=" +
                std::to_string(std::llround(l.length * kRate)) + "[quiet]";
    }
    auto addSound = [&](const std::optional<Sound>& s, const char* name, AVFilterContext** ctx) {
        if (!s) return true;
        if (!make("abuffer", name, soundSource(*s), ctx)) return false;
        sources.push_back({name, *ctx});
        // Built piecewise: GCC 12 warns falsely on the chained form at -O3.
        const std::string label = name;
        text.append(";[").append(label).append("]atrim=start=0:end=").append(length).append(",");
        // A mono voice plays at full level on both speakers, as the player plays it (the
        // resampler's own upmix would lower it by 3 dB).
        if (s->layout.nb_channels == 1) text.append("pan=stereo|c0=c0|c1=c0,");
        text.append(fit);
        text.append("[").append(label).append("mix]");
        std::string pad = "[";
        pad.append(label).append("mix]");
        mixed.push_back(std::move(pad));
        weights.append(" ").append(number(s->gain));
        return true;
    };
    if (!addSound(l.game, "game", &gameIn_)) return fail("the clip's sound is not accepted");
    if (!addSound(l.comment, "comment", &commentIn_)) return fail("the commentary's sound is not accepted");
    if (l.game || l.comment) {
        text += ";";
        for (const auto& m : mixed) text += m;
        text += "amix=inputs=" + std::to_string(mixed.size()) + ":duration=first:normalize=0:weights='" + weights + "'";
        // Voice and game summed can pass full scale: a look-ahead limiter (delay compensated)
        // holds the peaks under it instead of letting them clip. It is fed fixed blocks: amix
        // hands on whatever all inputs have, and with some small blocks this FFmpeg's limiter
        // let peaks through (seen when decoding ran slower).
        if (l.comment) text += ",asetnsamples=n=1024:p=0,alimiter=limit=0.97:level=0:latency=1";
        text += ",aformat=sample_fmts=fltp:sample_rates=" + std::to_string(kRate) + ":channel_layouts=stereo[aout]";
        if (!make("abuffersink", "aout", "", &soundOut_)) return fail("no sound sink");
        sinks.push_back({"aout", soundOut_});
    }

    // Our sources are the graph text's open inputs; our sinks its open outputs.
    auto chain = [](const std::vector<Open>& list) {
        AVFilterInOut* head = nullptr;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            AVFilterInOut* io = avfilter_inout_alloc();
            if (!io) break;
            io->name = av_strdup(it->label.c_str());
            io->filter_ctx = it->ctx;
            io->pad_idx = 0;
            io->next = head;
            head = io;
        }
        return head;
    };
    AVFilterInOut* outs = chain(sources);
    AVFilterInOut* ins = chain(sinks);
    const int rc = avfilter_graph_parse_ptr(graph_, text.c_str(), &ins, &outs, nullptr);
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    if (rc < 0) return fail("cannot parse " + text);
    if (avfilter_graph_config(graph_, nullptr) < 0) return fail("cannot configure " + text);
    if (soundOut_) av_buffersink_set_frame_size(soundOut_, kAudioBlock);
    return true;
}

AVFilterContext* ExportGraph::source(Input input) const {
    switch (input) {
        case Input::Clip: return clipIn_;
        case Input::Face: return faceIn_;
        case Input::Game: return gameIn_;
        case Input::Comment: return commentIn_;
    }
    return nullptr;
}

AVRational ExportGraph::pictureTimeBase() const { return av_buffersink_get_time_base(pictureOut_); }
AVRational ExportGraph::pictureFrameRate() const { return av_buffersink_get_frame_rate(pictureOut_); }
int ExportGraph::width() const { return av_buffersink_get_w(pictureOut_); }
int ExportGraph::height() const { return av_buffersink_get_h(pictureOut_); }

bool ExportGraph::push(Input input, AVFrame* frame) {
    AVFilterContext* src = source(input);
    if (!src) return true;
    return av_buffersrc_add_frame_flags(src, frame, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

namespace {

int pull(AVFilterContext* sink, AVFrame* frame) {
    if (!sink) return -1;
    const int rc = av_buffersink_get_frame(sink, frame);
    if (rc >= 0) return 1;
    if (rc == AVERROR(EAGAIN)) return 0;
    if (rc == AVERROR_EOF) return -1;
    return -2;
}

}  // namespace

int ExportGraph::pullPicture(AVFrame* frame) { return pull(pictureOut_, frame); }
int ExportGraph::pullSound(AVFrame* frame) { return pull(soundOut_, frame); }

}  // namespace sdk
