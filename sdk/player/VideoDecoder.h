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

namespace sdk {

// Sequential decoding of one clip's video for the player, on FFmpeg's frame threads (its sound
// track is read apart, a piece at a time, by SoundStream). Pictures come out upright (the track's display rotation applied)
// and converted straight to the size they are shown at. Used by one thread at a time: the
// player's decoding queue.
class VideoDecoder {
public:
    // Without a size asked for, pictures larger than this (either side, in pixels) are scaled
    // down by aspect: the screen is 1136 pixels wide, so bigger frames only cost memory.
    static constexpr int kMaxFrameSide = 1280;
    // FFmpeg's decoding threads at most (fewer on smaller machines).
    static constexpr int kMaxThreads = 8;

    // Where pictures go: their size in pixels once upright (0: the picture's own, capped at
    // kMaxFrameSide) and the pixels per point they are drawn at.
    struct Target {
        int width = 0, height = 0;
        double scale = 1;
        bool operator==(const Target&) const = default;
    };

    struct Frame {
        std::shared_ptr<const ui::Image> image;
        double time = 0;  // seconds from the clip's start
    };
    struct Sound {
        std::shared_ptr<const std::vector<std::int16_t>> samples;  // interleaved
        int rate = 0, channels = 0;
        double time = 0;  // of the first sample, seconds from the track's start
    };

    // The sound track read a piece at a time, so that a clip of any length plays with sound at
    // flat memory: 16-bit samples, stereo at most, at the track's own rate. It has its own file
    // handle and runs beside the picture's decoding. One thread at a time.
    class SoundStream {
    public:
        // None when the clip has no sound track that decodes.
        static std::unique_ptr<SoundStream> open(const std::string& path);
        ~SoundStream();
        SoundStream(const SoundStream&) = delete;
        SoundStream& operator=(const SoundStream&) = delete;
        int rate() const;
        int channels() const;
        // Repositions so that the next piece holds the sound at `seconds` (it may begin a little
        // before). False when the file cannot seek.
        bool seek(double seconds);
        // The next piece, of at least `seconds` unless the track ends first; none at the end.
        std::optional<Sound> read(double seconds);

    private:
        SoundStream() = default;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // None, with the reason, when the file is missing, unreadable or has no decodable video.
    static std::unique_ptr<VideoDecoder> open(const std::string& path, std::string* error);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    double duration() const { return duration_; }
    // The picture's size once upright, in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    // Clockwise display rotation of the track: 0, 90, 180 or 270.
    int rotation() const { return rotation_; }

    void setTarget(const Target& target) { target_ = target; }
    // The next picture in showing order; none at the end (or on a broken stream). A picture whose
    // successor is also due by `dropBefore` (seconds) is decoded but never converted: it would
    // never be seen. Behind that time, decoding degrades instead of falling further back: it
    // jumps to the last keyframe at or before it when that lies ahead, and leaves out pictures
    // no other refers to until it has caught up; and a call spends at most kLateBudget seconds
    // passing late pictures over before it hands one out anyway, so the picture keeps moving.
    std::optional<Frame> next(double dropBefore = -1);
    static constexpr double kLateBudget = 0.2;
    // That budget (kLateBudget unless set): a caller that must see every due picture, a check
    // of the catching up itself, gives a longer one.
    void setLateBudget(double seconds) { lateBudget_ = seconds; }
    // Pictures skipped by next() as late so far: decoded and passed over, or never decoded.
    int droppedCount() const { return dropped_ + skipped_; }
    // Of those, the pictures never decoded (jumped over to a keyframe, or left out unreferenced).
    int skippedCount() const { return skipped_; }
    // Whether the last picture handed out was already late (decoding is behind the clock).
    bool behind() const { return behind_; }
    // Repositions so that next() gives the first picture shown at or after `seconds` (the last
    // one when `seconds` lies past it). Returns that picture, or none.
    std::optional<Frame> seek(double seconds);
    bool atEnd() const { return eof_; }

private:
    VideoDecoder() = default;
    struct Impl;
    std::shared_ptr<const ui::Image> convert();
    // Seeking skips every picture before `dropBefore`, playing only those passed over.
    std::optional<Frame> receive(double dropBefore, bool seeking);
    // Moves decoding on to the last keyframe at or before `time` when it lies ahead of the
    // pictures decoded; false when none does.
    bool jumpTowards(double time);
    void leaveOutUnreferenced(bool on);

    std::unique_ptr<Impl> impl_;
    std::string path_;
    double duration_ = 0;
    int width_ = 0, height_ = 0, rotation_ = 0;
    Target target_;
    int dropped_ = 0, skipped_ = 0;
    double lateBudget_ = kLateBudget;
    double lastTime_ = -1, interval_ = 0;  // of the pictures decoded, for the late test
    double frameInterval_ = 0;             // the track's own, when it states a rate
    bool behind_ = false, leavingOut_ = false;
    bool eof_ = false;
};

}  // namespace sdk
