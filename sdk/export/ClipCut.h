#pragma once
#include "sdk/export/AvcConfig.h"
#include "sdk/media/AvPointers.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVCodecParameters;
struct AVPacket;

namespace av {
class MediaFile;
}

namespace sdk {

class Mp4Writer;

// The picture of a trim with no commentary, cut without encoding again what it keeps. The
// pictures from the trim start to the next IDR keyframe are encoded again, with parameter sets
// of an id of their own that join the clip's in the track's one record; the groups of pictures
// after it are copied as they are; the last group is copied up to the trim's end when its
// decoding order allows, else encoded again from its keyframe. The export's times count from
// the trim start; the pictures are those of [first, first + length), where first is the one
// shown at the trim start, so a trim of n frames' length holds n. An AAC sound track is copied
// too when asked, the packets that overlap [start, start + length) with one before them for the
// decoder's overlap; the first is timed before 0, so the track's edit list starts it at the trim
// start exactly. The parts encoded again use every core this process may use (past 1080p a
// picture at a time, so a 4K part holds only a few pictures). One thread at a time.
class ClipCut {
public:
    // None, with the reason, for a clip that cannot be cut so: another codec or pixel format, a
    // turned or non-square picture, no IDR keyframe inside the trim.
    // `copySound`: copy the clip's AAC sound beside the picture (false when the export mixes
    // the sound again, as under a voice). Planning reads no further than the trim's end.
    static std::unique_ptr<ClipCut> plan(const std::string& clip, double start, double length, bool copySound,
                                         std::string* why);
    ~ClipCut() = default;
    ClipCut(const ClipCut&) = delete;
    ClipCut& operator=(const ClipCut&) = delete;

    // The track's description (the merged record) and the time base of the packets written.
    const AVCodecParameters* parameters() const { return par_.get(); }
    AVRational timeBase() const { return timeBase_; }
    AVRational frameRate() const { return frameRate_; }
    // The copied sound track's description and time base; null when the sound is not copied
    // (none, or not AAC: the export then makes it from the decoded sound).
    const AVCodecParameters* soundParameters() const { return soundPar_.get(); }
    AVRational soundTimeBase() const { return soundTimeBase_; }
    // Writes the next packet, picture or sound; false at the end or on an error (then `error` is set).
    bool step(Mp4Writer& writer, std::string* error);
    // Seconds of the export written so far.
    double at() const { return at_; }
    // Pictures written by copying and by encoding again.
    int copiedCount() const { return copied_; }
    int encodedCount() const { return encoded_; }

private:
    ClipCut() = default;
    bool prepare(const std::string& clip, double start, double length, bool copySound, std::string* why);
    bool read(AVPacket* into, std::string* error);
    // Decodes `packets` (from a keyframe; they are used up) and encodes again the pictures shown
    // in (from, to) in source ticks, with the one shown at `from` first.
    bool encodeAgain(std::vector<PacketPtr>& packets, std::int64_t from, std::int64_t to, std::string* error);
    CodecContextPtr openEncoder(std::string* error);
    bool large() const;
    bool readMore(std::string* error);
    void copyGroup(std::size_t count);
    bool finishGroup(std::string* error);
    // Keeps a packet of the sound track when it overlaps the trim.
    void takeSound(AVPacket* packet);

    std::unique_ptr<av::MediaFile> file_;
    int stream_ = -1;
    AVRational timeBase_{1, 1}, frameRate_{0, 1};
    AvcConfig source_;
    int encodedId_ = -1;
    std::string profile_;
    std::vector<std::uint8_t> encodedHeader_;
    CodecParametersPtr par_;
    CodecContextPtr decoder_;
    CodecContextPtr spare_;  // an encoder opened, not yet used
    // Source ticks: the trim start, the pictures' end, one frame, and decoding's lag behind showing.
    std::int64_t start_ = 0, end_ = 0, frame_ = 1, lag_ = 0;
    std::int64_t firstShown_ = 0;  // source ticks of the picture shown at the trim start
    std::vector<PacketPtr> group_;  // read, not yet decided: from the last keyframe on
    std::size_t groupBytes_ = 0;
    std::deque<PacketPtr> out_;     // ready to write, in export ticks
    int sound_ = -1;                // the copied sound track's index, or -1
    CodecParametersPtr soundPar_;
    AVRational soundTimeBase_{1, 1};
    std::int64_t soundStart_ = 0, soundEnd_ = 0;  // the trim, in the sound's ticks
    PacketPtr preroll_;             // the last sound packet before the trim
    std::deque<PacketPtr> soundOut_;
    bool soundDone_ = true;
    std::int64_t lastSoundDts_ = INT64_MIN;
    std::int64_t lastDts_ = INT64_MIN;
    bool ended_ = false;
    double at_ = 0;
    int copied_ = 0, encoded_ = 0;
};

}  // namespace sdk
