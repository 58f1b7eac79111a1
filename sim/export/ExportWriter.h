#pragma once
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace sim {

// Writes the export: H.264 (libx264, yuv420p) and AAC in MP4 with the index first, so that a
// player or an upload can start before the end. One thread at a time.
class ExportWriter {
public:
    struct Options {
        int width = 0, height = 0;
        AVRational timeBase{1, 30}, frameRate{0, 1};
        bool sound = false;  // stereo float at ExportGraph::kRate
        std::string preset = "veryfast";
        int crf = 23;
        int audioBitRate = 128000;
        std::string comment;  // kept in the file's metadata
    };

    ExportWriter() = default;
    ~ExportWriter();
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    // False, with the reason, when the file or an encoder cannot be opened.
    bool open(const std::string& path, const Options& options, std::string* error);
    // Encodes one frame (null: the end of that stream).
    bool writePicture(AVFrame* frame, std::string* error);
    bool writeSound(AVFrame* frame, std::string* error);
    // Ends both streams and writes the index; the file is complete when this returns true.
    bool finish(std::string* error);

private:
    bool encode(AVCodecContext* ctx, AVStream* st, AVFrame* frame, std::string* error);

    AVFormatContext* oc_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* vs_ = nullptr;
    AVStream* as_ = nullptr;
    AVPacket* pkt_ = nullptr;
    bool opened_ = false, videoEnded_ = false, audioEnded_ = false;
};

}  // namespace sim
