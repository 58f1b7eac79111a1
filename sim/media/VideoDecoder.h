#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace av {
class MediaFile;
}
namespace ui {
class Image;
}

namespace sim {

// Sequential decoding of one clip's video (and, once, its whole sound track) for the player.
// Used by one thread at a time: the player's decoding queue.
class VideoDecoder {
public:
    // Pictures larger than this (either side, in pixels) are scaled down by aspect: the screen is
    // 1136 pixels wide, so bigger frames only cost memory.
    static constexpr int kMaxFrameSide = 1280;
    // Longest sound track decoded (10 minutes); longer clips play silent.
    static constexpr double kMaxSoundSeconds = 600;

    struct Frame {
        std::shared_ptr<const ui::Image> image;
        double time = 0;  // seconds from the clip's start
    };
    struct Sound {
        std::shared_ptr<const std::vector<std::int16_t>> samples;  // interleaved
        int rate = 0, channels = 0;
    };

    // None, with the reason, when the file is missing, unreadable or has no decodable video.
    static std::unique_ptr<VideoDecoder> open(const std::string& path, std::string* error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    double duration() const { return duration_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The next picture in showing order; none at the end (or on a broken stream).
    std::optional<Frame> next();
    // Repositions so that next() gives the first picture shown at or after `seconds` (the last
    // one when `seconds` lies past it). Returns that picture, or none.
    std::optional<Frame> seek(double seconds);
    bool atEnd() const { return eof_; }

    // The whole sound track as 16-bit samples (stereo at most), or none without one.
    std::optional<Sound> decodeSound();

private:
    VideoDecoder() = default;
    struct Impl;
    std::shared_ptr<const ui::Image> convert();
    std::optional<Frame> receive();

    std::unique_ptr<Impl> impl_;
    std::string path_;
    double duration_ = 0;
    int width_ = 0, height_ = 0;
    bool eof_ = false;
};

}  // namespace sim
