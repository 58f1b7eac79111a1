#pragma once
#include <optional>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace sdk {

// The export's filter graph: the clip's picture turned upright with the face commentary laid
// over its bottom-right corner, and one sound track of the game and the commentary mixed over
// silence of exactly the export's length. Frames go in with times counted from the export's
// start (negative ones are cut away); what comes out is yuv420p pictures and stereo 44.1 kHz
// float sound in blocks of the AAC encoder's size. One thread at a time.
class ExportGraph {
public:
    struct Picture {
        int width = 0, height = 0, format = -1;  // stored size and AVPixelFormat
        AVRational timeBase{1, 1}, aspect{1, 1};
        int rotation = 0;  // clockwise degrees, undone by the graph
    };
    struct Sound {
        int rate = 0, format = -1;  // AVSampleFormat
        AVChannelLayout layout{};
        AVRational timeBase{1, 1};
        float gain = 1;
    };
    struct Layout {
        Picture clip;
        bool withPicture = true;  // false: no picture comes out (it is copied, not filtered)
        std::optional<Picture> face;
        int faceSide = 0, faceMargin = 0;  // pixels of the upright picture
        double faceEnd = 0;  // seconds: the face commentary's end, its last picture showing until then
        std::optional<Sound> game, comment;
        double length = 0;  // seconds
    };
    enum class Input { Clip, Face, Game, Comment };

    static constexpr int kRate = 44100;
    static constexpr int kAudioBlock = 1024;

    ExportGraph() = default;
    ~ExportGraph();
    ExportGraph(const ExportGraph&) = delete;
    ExportGraph& operator=(const ExportGraph&) = delete;

    // False, with the reason, when the graph cannot be built.
    bool build(const Layout& layout, std::string* error);
    bool hasSound() const { return soundOut_ != nullptr; }
    bool hasPicture() const { return pictureOut_ != nullptr; }
    AVRational pictureTimeBase() const;
    AVRational pictureFrameRate() const;
    int width() const;
    int height() const;

    // Hands a frame to an input (null: that input has ended). False on a graph error.
    bool push(Input input, AVFrame* frame);
    // Takes the next finished frame: 1 one came, 0 none yet, -1 that output has ended, -2 error.
    int pullPicture(AVFrame* frame);
    int pullSound(AVFrame* frame);

private:
    AVFilterContext* source(Input input) const;
    static std::string soundSource(const Sound& s);

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* clipIn_ = nullptr;
    AVFilterContext* faceIn_ = nullptr;
    AVFilterContext* gameIn_ = nullptr;
    AVFilterContext* commentIn_ = nullptr;
    AVFilterContext* pictureOut_ = nullptr;
    AVFilterContext* soundOut_ = nullptr;
};

}  // namespace sdk
