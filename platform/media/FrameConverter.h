#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace ui {
class Image;
}

namespace av {

// Turns decoded pictures into images: colour conversion (with the frame's own matrix and range)
// and scaling in one pass straight to the size asked for, then a quarter-turn when the track is
// shown rotated. Keeps its converter between calls, so a stream of same-sized frames sets it up
// once. One thread at a time.
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // The picture's size once turned by `rotation` (clockwise degrees: 0, 90, 180, 270).
    static void uprightSize(int width, int height, int rotation, int* outWidth, int* outHeight);

    // The frame as an upright image of outWidth x outHeight pixels (0 for either: the frame's
    // own upright size) at `scale` pixels per point, or none with the reason.
    std::shared_ptr<ui::Image> convert(const AVFrame* frame, int rotation, int outWidth, int outHeight,
                                       double scale = 1.0, std::string* error = nullptr);

private:
    SwsContext* sws_ = nullptr;
    std::vector<std::uint8_t> turned_;  // a picture before its quarter-turn
};

}  // namespace av
