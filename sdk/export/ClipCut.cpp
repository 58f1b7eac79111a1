#include "sdk/export/ClipCut.h"

#include "platform/foundation/ProcessInfo.h"
#include "platform/media/MediaFile.h"
#include "sdk/media/Failure.h"
#include "sdk/media/Mp4Writer.h"
#include "sdk/media/X264Setup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sdk {

namespace {

// Times closer than this are one instant (trim times go through doubles).
constexpr double kSlack = 1e-4;
// Packets of one group held while its end is decided: past this the clip is not cut.
constexpr std::size_t kMaxGroupBytes = 256u << 20;
// Pictures above 1080p's size are decoded and encoded with threads that hold fewer of them.
constexpr long kLargePixels = 1920L * 1088;

const char* profileName(int idc) {
    switch (idc) {
        case 66: return "baseline";
        case 77: return "main";
        case 100: return "high";
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<ClipCut> ClipCut::plan(const std::string& clip, double start, double length, bool copySound,
                                       std::string* why) {
    std::unique_ptr<ClipCut> cut(new ClipCut);
    if (!cut->prepare(clip, start, length, copySound, why)) return nullptr;
    return cut;
}

bool ClipCut::large() const { return static_cast<long>(par_->width) * par_->height > kLargePixels; }

CodecContextPtr ClipCut::openEncoder(std::string* error) {
    X264Setup setup = X264Setup::exported();
    setup.profile = profile_;
    // No reordering, so decoding times can sit just before the copied pictures'; the ids keep
    // these parameter sets apart from the clip's in the one record. A part is short and the
    // export waits for it: no look-ahead, and a thread per core. Past 1080p the threads share
    // each picture (sliced) instead of taking a picture each: a frame thread holds some 40 MB
    // of a 4K picture's planes. Constant frame rate: timed by its input, the encoder would hold
    // each picture until the next one came to know its length, another picture in flight (some
    // 25 MB at 4K) for the same pictures out.
    setup.threads = fnd::ProcessInfo::activeProcessorCount();
    setup.params = std::string(large() ? "sliced-threads=1:" : "") + "bframes=0:rc-lookahead=0:force-cfr=1:sps-id=" +
                   std::to_string(encodedId_);
    X264Setup::Picture picture;
    picture.width = par_->width;
    picture.height = par_->height;
    picture.timeBase = timeBase_;
    picture.frameRate = frameRate_;
    picture.aspect = par_->sample_aspect_ratio;
    picture.colorRange = par_->color_range;
    CodecContextPtr ctx = setup.open(picture, error);
    if (!ctx) return nullptr;
    const std::vector<std::uint8_t> header(ctx->extradata, ctx->extradata + ctx->extradata_size);
    if (!encodedHeader_.empty() && header != encodedHeader_) {
        fail(error, "the encoder's parameter sets changed between parts");
        return nullptr;
    }
    encodedHeader_ = header;
    return ctx;
}

bool ClipCut::read(AVPacket* into, std::string* error) {
    AVFormatContext* fmt = file_->format();
    for (;;) {
        file_->armDeadline(av::MediaFile::kCallDeadline);
        const int rc = av_read_frame(fmt, into);
        if (rc < 0) {
            if (rc == AVERROR_EOF || avio_feof(fmt->pb)) return false;
            return fail(error, file_->timedOut() ? "reading timed out" : "reading failed");
        }
        if (into->stream_index == sound_ && !soundDone_) {
            takeSound(into);
            continue;
        }
        if (into->stream_index == stream_) {
            if (into->pts == AV_NOPTS_VALUE || into->dts == AV_NOPTS_VALUE || (into->flags & AV_PKT_FLAG_CORRUPT)) {
                av_packet_unref(into);
                return fail(error, "a picture without its times");
            }
            return true;
        }
        av_packet_unref(into);
    }
}

bool ClipCut::prepare(const std::string& clip, double start, double length, bool copySound, std::string* why) {
    std::string reason;
    file_ = av::MediaFile::open(clip, &reason);
    if (!file_ || file_->videoStream() < 0) return fail(why, "the clip cannot be read" + (reason.empty() ? "" : ": " + reason));
    AVFormatContext* fmt = file_->format();
    stream_ = file_->videoStream();
    // An AAC sound track is copied beside the picture; any other is made again by the export.
    const int audio = file_->audioStream();
    if (copySound && audio >= 0 && fmt->streams[audio]->codecpar->codec_id == AV_CODEC_ID_AAC &&
        fmt->streams[audio]->time_base.num > 0) {
        const AVStream* as = fmt->streams[audio];
        soundPar_.reset(avcodec_parameters_alloc());
        if (!soundPar_ || avcodec_parameters_copy(soundPar_.get(), as->codecpar) < 0)
            return fail(why, "out of memory");
        sound_ = audio;
        soundTimeBase_ = as->time_base;
        // The same instant as the picture's start, on the file's one timeline.
        const AVStream* vs = fmt->streams[stream_];
        const double origin = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time * av_q2d(vs->time_base);
        soundStart_ = std::llround((origin + start) / av_q2d(soundTimeBase_));
        soundEnd_ = soundStart_ + std::llround(length / av_q2d(soundTimeBase_));
        soundDone_ = false;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != stream_ && static_cast<int>(i) != sound_) fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = fmt->streams[stream_];
    const AVCodecParameters* in = st->codecpar;
    if (in->codec_id != AV_CODEC_ID_H264) return fail(why, std::string("its picture is ") + avcodec_get_name(in->codec_id) + ", not H.264");
    // The stored description may not say; the pictures encoded again are checked as decoded.
    if (in->format >= 0 && in->format != AV_PIX_FMT_YUV420P) return fail(why, "its pictures are not 8-bit 4:2:0 in the video range");
    if (file_->rotation() != 0) return fail(why, "it is stored turned, and its pictures are turned upright");
    const AVRational sar = in->sample_aspect_ratio;
    if (sar.num > 0 && sar.num != sar.den) return fail(why, "its pixels are not square");
    auto config = AvcConfig::fromRecord(in->extradata, static_cast<std::size_t>(std::max(0, in->extradata_size)));
    if (!config) return fail(why, "its parameter sets are not in an avcC record");
    source_ = *config;
    const char* profile = profileName(source_.profile());
    if (!profile) return fail(why, "its H.264 profile (" + std::to_string(source_.profile()) + ") is not one this encoder writes");
    profile_ = profile;
    if ((encodedId_ = source_.freeId()) < 0) return fail(why, "no parameter set id is free");
    timeBase_ = st->time_base;
    // The base rate: the average counts the last picture's own length too.
    frameRate_ = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
    if (frameRate_.num <= 0 || frameRate_.den <= 0 || timeBase_.num <= 0) return fail(why, "it has no frame rate");
    frame_ = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(frameRate_), timeBase_));

    // The record: the clip's sets and those of this machine's encoder, under their own id.
    par_.reset(avcodec_parameters_alloc());
    if (!par_ || avcodec_parameters_copy(par_.get(), in) < 0) return fail(why, "out of memory");
    spare_ = openEncoder(why);  // the first part encoded again uses it
    if (!spare_) return false;
    auto encoded = AvcConfig::fromAnnexB(spare_->extradata, static_cast<std::size_t>(spare_->extradata_size));
    auto merged = encoded ? source_.mergedWith(*encoded) : std::nullopt;
    if (!merged) return fail(why, "the encoder's parameter sets cannot join the clip's");
    const std::vector<std::uint8_t> record = merged->record();
    av_freep(&par_->extradata);
    par_->extradata = static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par_->extradata) return fail(why, "out of memory");
    std::memcpy(par_->extradata, record.data(), record.size());
    par_->extradata_size = static_cast<int>(record.size());
    par_->level = merged->level();

    const AVCodec* codec = avcodec_find_decoder(in->codec_id);
    if (codec) decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), in) < 0) return fail(why, "no H.264 decoder");
    decoder_->pkt_timebase = timeBase_;
    // Frame threads, one per core; each holds pictures of its own, some 28 MB more at 4K, where
    // one thread decodes a part's group well ahead of its encoding.
    decoder_->thread_count = large() ? 1 : fnd::ProcessInfo::activeProcessorCount();
    decoder_->max_pixels = av::MediaFile::kMaxPixels;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) return fail(why, "the H.264 decoder does not open");

    const std::int64_t origin = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    start_ = origin + std::llround(start / av_q2d(timeBase_));
    const std::int64_t slack = std::max<std::int64_t>(1, std::llround(kSlack / av_q2d(timeBase_)));
    const std::int64_t span = std::llround(length / av_q2d(timeBase_));
    file_->armDeadline(av::MediaFile::kCallDeadline);
    if (av_seek_frame(fmt, stream_, start_, AVSEEK_FLAG_BACKWARD) < 0) return fail(why, "it cannot be sought");

    // The packets from the keyframe at or before the start to the first IDR keyframe after it.
    // A packet decoded at or after the trim's end cannot begin a group inside it: the search
    // (an open-GOP clip has no IDR keyframe to find) stops there.
    std::vector<PacketPtr> head;
    std::string error;
    for (;;) {
        PacketPtr p = newPacket();
        if (!p) return fail(why, "out of memory");
        if (!read(p.get(), &error))
            return fail(why, error.empty() ? "the trim holds no IDR keyframe after its start" : error);
        const bool idr = (p->flags & AV_PKT_FLAG_KEY) &&
                         AvcConfig::holdsIdr(p->data, static_cast<std::size_t>(p->size), source_.lengthSize());
        if (head.empty() && !(p->flags & AV_PKT_FLAG_KEY)) return fail(why, "seeking did not land on a keyframe");
        if (p->dts >= start_ + span - slack && !head.empty()) return fail(why, "the trim holds no IDR keyframe after its start");
        // A trim that starts on an IDR keyframe is copied from it.
        const bool here = idr && head.empty() && std::llabs(p->pts - start_) <= slack;
        if (here || (idr && p->pts > start_ + slack)) {
            if (p->pts >= start_ + span - slack) return fail(why, "the trim ends before the next IDR keyframe");
            lag_ = p->pts - p->dts;
            groupBytes_ = static_cast<std::size_t>(p->size);
            group_.push_back(std::move(p));
            break;
        }
        groupBytes_ += static_cast<std::size_t>(p->size);
        head.push_back(std::move(p));
        if (groupBytes_ > kMaxGroupBytes) return fail(why, "its groups of pictures are too long to cut");
    }
    // The end is counted from the picture shown at the start, so that exactly the pictures
    // of the trim's length are kept; without a head that picture is the keyframe itself.
    std::int64_t first = group_.front()->pts;
    if (!head.empty()) {
        const bool ok = encodeAgain(head, start_, group_.front()->pts, &error);
        head.clear();
        if (!ok) return fail(why, error);
        first = firstShown_;
    }
    end_ = first + span - slack;
    return true;
}

bool ClipCut::encodeAgain(std::vector<PacketPtr>& packets, std::int64_t from, std::int64_t to, std::string* error) {
    CodecContextPtr encoder = spare_ ? std::move(spare_) : openEncoder(error);
    if (!encoder) return false;
    AVCodecContext* enc = encoder.get();
    const FramePtr frame = newFrame(), held = newFrame();
    const PacketPtr pkt = newPacket();
    if (!frame || !held || !pkt) return fail(error, "out of memory");
    struct {
        AVFrame* frame;
        AVFrame* held;
        AVPacket* pkt;
    } f{frame.get(), held.get(), pkt.get()};
    const std::int64_t slack = std::max<std::int64_t>(1, std::llround(kSlack / av_q2d(timeBase_)));
    bool holding = false, ok = true;
    int count = 0;
    std::int64_t firstPts = AV_NOPTS_VALUE;
    auto drainEncoder = [&]() {
        for (;;) {
            const int rc = avcodec_receive_packet(enc, f.pkt);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail(error, "encoding failed");
            const auto data = AvcConfig::lengthPrefixed(f.pkt->data, static_cast<std::size_t>(f.pkt->size), source_.lengthSize());
            PacketPtr p = newPacket();
            if (data.empty() || !p || av_new_packet(p.get(), static_cast<int>(data.size())) < 0)
                return fail(error, "an encoded picture does not fit the clip's track");
            std::memcpy(p->data, data.data(), data.size());
            p->pts = f.pkt->pts;
            p->dts = f.pkt->pts - lag_;
            p->duration = frame_;
            p->flags = f.pkt->flags & AV_PKT_FLAG_KEY;
            out_.push_back(std::move(p));
            ++encoded_;
            av_packet_unref(f.pkt);
        }
    };
    // Pictures are timed from the trim start; the one shown at the start becomes time 0.
    auto encode = [&](AVFrame* pic, std::int64_t pts) {
        if (pic->format != AV_PIX_FMT_YUV420P || pic->width != par_->width || pic->height != par_->height)
            return fail(error, "a picture of another size or format");
        if (firstPts == AV_NOPTS_VALUE) firstPts = pic->pts;
        pic->pts = std::max<std::int64_t>(0, pts - start_);
        pic->pict_type = AV_PICTURE_TYPE_NONE;
        ++count;
        return avcodec_send_frame(enc, pic) >= 0 ? drainEncoder() : fail(error, "encoding failed");
    };
    auto take = [&]() {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder_.get(), f.frame);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail(error, "decoding failed");
            std::int64_t t = f.frame->best_effort_timestamp;
            if (t == AV_NOPTS_VALUE) t = f.frame->pts;
            const bool broken = (f.frame->flags & AV_FRAME_FLAG_CORRUPT) || f.frame->decode_error_flags;
            if (t == AV_NOPTS_VALUE || broken) {
                av_frame_unref(f.frame);
                return fail(error, "a picture does not decode cleanly");
            }
            f.frame->pts = t;
            if (t <= from + slack) {
                // The last picture that begins at or before the start is the one shown there.
                av_frame_unref(f.held);
                av_frame_move_ref(f.held, f.frame);
                holding = true;
                continue;
            }
            if (holding) {
                const std::int64_t shown = f.held->pts;
                if (!encode(f.held, shown)) return false;
                av_frame_unref(f.held);
                holding = false;
            }
            const bool keep = t < to;
            const bool sent = !keep || encode(f.frame, t);
            av_frame_unref(f.frame);
            if (!sent) return false;
        }
    };
    // Pictures shown before the first one kept are decoded only where others refer to them.
    std::int64_t shownFirst = INT64_MIN;
    for (const PacketPtr& p : packets)
        if (p->pts <= from + slack) shownFirst = std::max(shownFirst, p->pts);
    avcodec_flush_buffers(decoder_.get());
    // Each packet is let go once the decoder has it: a head of 4K packets can run to tens of MB.
    for (PacketPtr& p : packets) {
        const PacketPtr sent = std::move(p);
        if (sent->pts < shownFirst &&
            AvcConfig::unreferenced(sent->data, static_cast<std::size_t>(sent->size), source_.lengthSize()))
            continue;
        const int rc = avcodec_send_packet(decoder_.get(), sent.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) return fail(error, "decoding failed");
        if (!(ok = take())) return false;
    }
    avcodec_send_packet(decoder_.get(), nullptr);
    if (!take()) return false;
    if (holding && !encode(f.held, f.held->pts)) return false;
    if (avcodec_send_frame(enc, nullptr) < 0 || !drainEncoder()) return false;
    if (count == 0) return fail(error, "no picture decodes at the cut");
    firstShown_ = firstPts;
    return ok;
}

void ClipCut::copyGroup(std::size_t count) {
    for (std::size_t i = 0; i < group_.size() && i < count; ++i) {
        group_[i]->pts -= start_;
        group_[i]->dts -= start_;
        out_.push_back(std::move(group_[i]));
        ++copied_;
    }
    group_.clear();
    groupBytes_ = 0;
}

bool ClipCut::finishGroup(std::string* error) {
    ended_ = true;
    if (group_.empty()) return true;
    // The longest run in decoding order that holds every picture shown before some time X, and
    // only pictures shown before the end, is copied; the pictures from X to the end (a few, where
    // a reordered picture needs a reference shown after the end) are encoded again.
    const std::size_t n = group_.size();
    std::vector<std::int64_t> restMin(n + 1, INT64_MAX);
    for (std::size_t i = n; i-- > 0;) restMin[i] = std::min(restMin[i + 1], group_[i]->pts);
    std::size_t keep = 0;
    std::int64_t shownMax = INT64_MIN;
    for (std::size_t i = 0; i < n && group_[i]->pts < end_; ++i) {
        shownMax = std::max(shownMax, group_[i]->pts);
        if (shownMax < restMin[i + 1]) keep = i + 1;
    }
    const std::int64_t from = restMin[keep];
    // Decoded from the group's keyframe (its own times); only the pictures from `from` on are
    // encoded, after the copied ones.
    std::vector<PacketPtr> decode;
    if (from < end_) {
        for (std::size_t i = 0; i < n; ++i)
            decode.push_back(i < keep ? PacketPtr(av_packet_clone(group_[i].get())) : std::move(group_[i]));
        group_.resize(keep);  // the rest belong to `decode` now
    }
    copyGroup(keep);
    if (decode.empty()) return true;
    const bool whole = std::none_of(decode.begin(), decode.end(), [](const PacketPtr& p) { return !p; });
    return whole ? encodeAgain(decode, from, end_, error) : fail(error, "out of memory");
}

bool ClipCut::readMore(std::string* error) {
    PacketPtr p = newPacket();
    if (!p) return fail(error, "out of memory");
    std::string why;
    if (!read(p.get(), &why)) {
        if (!why.empty()) return fail(error, why);
        return finishGroup(error);
    }
    // Decoding times never fall, and a picture is shown no earlier than it decodes: from a
    // packet decoded at the end on, nothing more is shown inside the trim.
    if (p->dts >= end_) return finishGroup(error);
    const bool idr = (p->flags & AV_PKT_FLAG_KEY) &&
                     AvcConfig::holdsIdr(p->data, static_cast<std::size_t>(p->size), source_.lengthSize());
    if (idr) {
        // Every picture decoded before an IDR picture is shown before it.
        if (p->pts >= end_) return finishGroup(error);
        copyGroup(group_.size());
    }
    groupBytes_ += static_cast<std::size_t>(p->size);
    group_.push_back(std::move(p));
    if (groupBytes_ > kMaxGroupBytes) return fail(error, "a group of pictures too long to cut");
    return true;
}

void ClipCut::takeSound(AVPacket* packet) {
    PacketPtr p = newPacket();
    if (!p) return;
    av_packet_move_ref(p.get(), packet);
    if (p->pts == AV_NOPTS_VALUE || p->pts >= soundEnd_) {
        soundDone_ = p->pts != AV_NOPTS_VALUE;
        return;
    }
    if (p->pts + std::max<std::int64_t>(0, p->duration) <= soundStart_) {
        preroll_ = std::move(p);
        return;
    }
    // The packet before the first heard one primes the decoder; the edit list skips it.
    for (PacketPtr* q : {&preroll_, &p}) {
        if (!*q) continue;
        AVPacket* x = q->get();
        const std::int64_t qdts = x->dts == AV_NOPTS_VALUE ? x->pts : x->dts;
        x->pts -= soundStart_;
        x->dts = qdts - soundStart_;
        soundOut_.push_back(std::move(*q));
    }
}

bool ClipCut::step(Mp4Writer& writer, std::string* error) {
    // After the picture's end the file is read on for the sound that is still to come.
    while (out_.empty() && soundOut_.empty()) {
        if (ended_ && soundDone_) return false;
        if (!ended_) {
            if (!readMore(error)) return false;
            continue;
        }
        const PacketPtr p = newPacket();
        std::string why;
        const bool more = p && read(p.get(), &why);  // a picture past the end, let go
        if (!more) {
            soundDone_ = true;
            if (!why.empty()) return fail(error, why);
        }
    }
    // The earlier of the two goes first, so the writer holds little.
    const bool sound = !soundOut_.empty() &&
                       (out_.empty() || soundOut_.front()->dts * av_q2d(soundTimeBase_) <=
                                            out_.front()->dts * av_q2d(timeBase_));
    if (sound) {
        const PacketPtr p = std::move(soundOut_.front());
        soundOut_.pop_front();
        const bool rising = p->dts > lastSoundDts_;
        lastSoundDts_ = p->dts;
        return rising ? writer.writeSoundPacket(p.get(), error) : fail(error, "the sound's times do not rise");
    }
    const PacketPtr p = std::move(out_.front());
    out_.pop_front();
    if (p->dts <= lastDts_) return fail(error, "the copied and encoded pictures' decoding times do not follow on");
    lastDts_ = p->dts;
    at_ = std::max(at_, p->pts * av_q2d(timeBase_));
    return writer.writeVideoPacket(p.get(), error);
}

}  // namespace sdk
