#pragma once
#include "sdk/capture/AvOwned.h"
#include "sdk/media/Mp4Writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk {

// Writes one MP4: H.264 pictures (libx264, yuv420p) and, when given a sample rate, mono AAC
// sound. The picture's rotation is stored as the track's display matrix, the way cameras do,
// so players turn it upright. One thread at a time.
class VideoEncoder {
public:
    struct Settings {
        int width = 0, height = 0, fps = 30;
        // Clockwise degrees the picture is turned when shown: 0, 90, 180, 270.
        int rotation = 0;
        // 0: no sound track.
        int sampleRate = 0;
    };

    // Whether this FFmpeg can encode H.264 (Debian's does, through libx264).
    static bool available();
    // None, with the reason, when the encoders or the file cannot be set up.
    static std::unique_ptr<VideoEncoder> create(const std::string& path, const Settings& settings, std::string* error);
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // A yuv420p picture of the set size, `seconds` after the start; one not after the last is
    // left out.
    bool addVideo(AVFrame* picture, double seconds);
    // Mono samples following the last ones.
    bool addAudio(const float* samples, std::size_t count);
    // Writes what the encoders hold and the index; false with the reason.
    bool finish(std::string* error);
    std::int64_t videoFrames() const { return videoFrames_; }

private:
    VideoEncoder() = default;
    bool encodeAudioFrame(int samples);

    Settings settings_;
    Mp4Writer writer_;
    AvFramePtr aframe_;
    std::vector<float> pending_;  // sound not yet a whole AAC frame
    std::int64_t audioPts_ = 0;
    std::int64_t videoFrames_ = 0;
    std::int64_t firstPts_ = -1, lastFrame_ = -1;
    double lastExact_ = -1;
    bool failed_ = false;
    bool finished_ = false;
};

}  // namespace sdk
