#pragma once
#include "sdk/media/AvPointers.h"
#include "sdk/media/X264Setup.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace sdk {

// Writes one MP4: H.264 (libx264, yuv420p, or copied packets) and, when asked, AAC. The reference host's edited
// clip and its camera recorder both write through it. One thread at a time.
class Mp4Writer {
public:
    struct Options {
        int width = 0, height = 0;
        AVRational timeBase{1, 30}, frameRate{0, 1};
        X264Setup video = X264Setup::exported();
        // Clockwise degrees a player turns the picture (the track's display matrix): 0, 90,
        // 180, 270.
        int rotation = 0;
        bool sound = false;        // float planar AAC input at soundRate
        int soundRate = 48000, soundChannels = 2;
        int audioBitRate = 128000;
        bool faststart = false;    // the index first, so a player or an upload can start early
        // Written as a fragment a second (at each key picture), each flushed to the disk: a
        // process killed mid-recording leaves a file readable up to its last whole fragment.
        bool fragmented = false;
        std::string comment;       // kept in the file's metadata
        // When set, the picture is not encoded: packets of this stream (its time base is
        // timeBase) are written as they come, through writeVideoPacket.
        const AVCodecParameters* copiedVideo = nullptr;
        // The same for the sound (then `sound` is false), its packets timed in soundTimeBase.
        const AVCodecParameters* copiedSound = nullptr;
        AVRational soundTimeBase{1, 48000};
        // The last picture lasts until the end given to finish() (a recording's stop), not a
        // nominal frame, and the sound ends with its last sample, not its encoder's padding:
        // each encoded packet is written when the next one of its stream comes.
        bool exactEnds = false;
    };

    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // False, with the reason, when the file or an encoder cannot be opened.
    bool open(const std::string& path, const Options& options, std::string* error);
    // Encodes one frame (null: the end of that stream).
    bool writePicture(AVFrame* frame, std::string* error);
    bool writeSound(AVFrame* frame, std::string* error);
    // One packet of the copied picture, timed in Options::timeBase; its decoding times must rise.
    bool writeVideoPacket(AVPacket* packet, std::string* error);
    bool writeSoundPacket(AVPacket* packet, std::string* error);
    // Ends both streams and writes the index; the file is complete when this returns true.
    // `pictureEnd` (in Options::timeBase; with exactEnds) is where the last picture ends
    // when it is after that picture's start.
    bool finish(std::string* error, std::int64_t pictureEnd = -1);
    // The sound encoder's frame size in samples (0 before open or without sound).
    int soundFrameSize() const;
    // An AAC encoder for float planar sound, as open() makes one; for sound encoded apart from
    // the writer (its packets then come through writeSoundPacket). Null, with the reason.
    static CodecContextPtr openSoundEncoder(int rate, int channels, int bitRate, std::string* error);

private:
    bool openVideo(const Options& options, std::string* error);
    bool writeCopied(AVPacket* packet, AVStream* st, AVRational timeBase, std::string* error);
    bool encode(AVCodecContext* ctx, AVStream* st, AVFrame* frame, std::string* error);
    bool writeEncoded(AVPacket* packet, AVCodecContext* ctx, AVStream* st, std::string* error);
    bool writeHeld(AVCodecContext* ctx, AVStream* st, std::int64_t end, std::string* error);

    AVFormatContext* oc_ = nullptr;
    CodecContextPtr video_;
    CodecContextPtr audio_;
    AVStream* vs_ = nullptr;
    AVStream* as_ = nullptr;
    PacketPtr pkt_;
    // The last encoded packet of each stream, with exactEnds.
    PacketPtr heldPicture_, heldSound_;
    bool exactEnds_ = false, pictureHeld_ = false, soundHeld_ = false;
    std::int64_t pictureEnd_ = -1, soundFed_ = 0;
    AVRational copiedTimeBase_{0, 1}, copiedSoundTimeBase_{0, 1};
    bool opened_ = false, videoEnded_ = false, audioEnded_ = false;
};

}  // namespace sdk
