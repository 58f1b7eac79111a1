#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace av {
class MediaFile;
}

namespace sdk {

// One movie read for the export: its video and sound decoded in file order, each frame handed
// on with its time in seconds from the file's start. Reads through av::MediaFile (only local
// files of the MPEG-4 family, a deadline on every read). One thread at a time.
class MediaInput {
public:
    enum class Kind { Video, Audio };
    // Gets each decoded frame (NaN seconds when it has no time); the frame is unreferenced after the call returns.
    using Sink = std::function<bool(Kind, AVFrame*, double seconds)>;

    // None, with the reason, for a file that cannot be read as a movie with video.
    static std::unique_ptr<MediaInput> open(const std::string& path, bool wantAudio, std::string* error);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVStream* videoStream() const;
    AVStream* audioStream() const;  // null without sound (or when not asked for)
    // Null until the first picture is decoded.
    const AVCodecContext* videoCodec() const { return video_; }
    const AVCodecContext* audioCodec() const { return audio_; }
    // The file's length in seconds (zero when unknown).
    double duration() const;
    // Clockwise display rotation of the video: 0, 90, 180 or 270.
    int rotation() const;

    // Positions reading at the keyframe at or before `seconds`.
    bool seek(double seconds, std::string* error);
    // Decodes up to the first picture and returns it (kept, with the sound decoded before it,
    // for the next steps): the stream's own description may lack its pixel format. Null (with
    // the reason) when no picture comes.
    const AVFrame* firstPicture(std::string* error);
    // Reads one packet and hands on what it decodes. False at the end (after draining the
    // decoders) or on an error (then `error` is set); a sink answering false ends it too.
    bool step(const Sink& sink, std::string* error);
    // Stops decoding one kind: its later packets are skipped.
    void drop(Kind kind);

private:
    MediaInput() = default;
    // step() past the queue: one packet from the file.
    bool read(const Sink& sink, std::string* error);
    bool openVideo(std::string* error);
    bool decode(AVCodecContext* ctx, AVStream* st, Kind kind, const AVPacket* pkt, const Sink& sink,
                std::string* error);

    std::unique_ptr<av::MediaFile> file_;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    struct Queued {
        Kind kind;
        AVFrame* frame;
        double seconds;
    };
    std::deque<Queued> queued_;  // decoded by firstPicture, not yet handed on
    double start_ = 0;  // the file's start time, seconds
    bool videoOn_ = true, audioOn_ = true, drained_ = false;
};

}  // namespace sdk
