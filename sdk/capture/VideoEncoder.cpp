#include "sdk/capture/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdk {

namespace {

constexpr int kTimeBase = 90000;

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
    if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.fps <= 0) {
        fail(error, "unusable picture size");
        return nullptr;
    }
    std::unique_ptr<VideoEncoder> e(new VideoEncoder());
    e->settings_ = s;
    Mp4Writer::Options o;
    o.width = s.width;
    o.height = s.height;
    // Each picture at the time it was taken, on the frame rate's grid from the first picture
    // (a grid from the start would put a picture taken between two ticks up to half a frame
    // off its sound).
    o.timeBase = AVRational{1, kTimeBase};
    o.frameRate = AVRational{s.fps, 1};
    o.video = X264Setup::live(s.fps * 2, 2);
    o.rotation = s.rotation;
    o.sound = s.sampleRate > 0;
    o.soundRate = s.sampleRate > 0 ? s.sampleRate : 48000;
    o.soundChannels = 1;
    o.audioBitRate = 96000;
    if (!e->writer_.open(path, o, error)) return nullptr;
    if (o.sound && !(e->aframe_ = AvFramePtr(av_frame_alloc()))) {
        fail(error, "out of memory");
        return nullptr;
    }
    return e;
}

bool VideoEncoder::addVideo(AVFrame* picture, double seconds) {
    if (failed_ || finished_) return false;
    // Pictures only go forward in time, a frame apart at least (a later one takes the next
    // frame's place), so that players, which place them on the frame rate, find one a frame.
    const double exact = seconds * kTimeBase, frame = static_cast<double>(kTimeBase) / settings_.fps;
    if (exact < 0) return true;
    if (firstPts_ < 0) firstPts_ = std::llround(exact);
    if (exact <= lastExact_) return true;
    lastExact_ = exact;
    lastFrame_ = std::max(lastFrame_ + 1, static_cast<std::int64_t>(std::llround((exact - firstPts_) / frame)));
    picture->pts = firstPts_ + std::llround(lastFrame_ * frame);
    if (!writer_.writePicture(picture, nullptr)) return !(failed_ = true);
    ++videoFrames_;
    return true;
}

bool VideoEncoder::encodeAudioFrame(int samples) {
    av_frame_unref(aframe_.get());
    aframe_->format = AV_SAMPLE_FMT_FLTP;
    aframe_->sample_rate = settings_.sampleRate;
    aframe_->nb_samples = samples;
    av_channel_layout_default(&aframe_->ch_layout, 1);
    if (av_frame_get_buffer(aframe_.get(), 0) < 0) return false;
    std::memcpy(aframe_->data[0], pending_.data(), sizeof(float) * static_cast<std::size_t>(samples));
    pending_.erase(pending_.begin(), pending_.begin() + samples);
    aframe_->pts = audioPts_;
    audioPts_ += samples;
    return writer_.writeSound(aframe_.get(), nullptr);
}

bool VideoEncoder::addAudio(const float* samples, std::size_t count) {
    if (!aframe_ || failed_ || finished_) return false;
    pending_.insert(pending_.end(), samples, samples + count);
    const int frame = writer_.soundFrameSize() > 0 ? writer_.soundFrameSize() : 1024;
    while (pending_.size() >= static_cast<std::size_t>(frame))
        if (!encodeAudioFrame(frame)) return !(failed_ = true);
    return true;
}

bool VideoEncoder::finish(std::string* error) {
    if (finished_) return fail(error, "already finished");
    finished_ = true;
    if (failed_) return fail(error, "encoding failed");
    // The last, shorter frame: the AAC encoder takes one at the end.
    bool ok = !aframe_ || pending_.empty() || encodeAudioFrame(static_cast<int>(pending_.size()));
    ok = writer_.finish(nullptr) && ok;
    return ok || fail(error, "cannot finish the MP4");
}

}  // namespace sdk
