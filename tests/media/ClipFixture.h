#pragma once
#include "platform/foundation/Url.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace mediatest {

inline std::string clip(const std::string& name) { return std::string(HOVREX_MEDIA_CLIPS) + "/" + name; }
inline fnd::Url clipURL(const std::string& name) { return fnd::Url::fileURLWithPath(clip(name)); }

// Red channel of a pixel, 0..255 (the clips are grey or black and white, so one channel tells).
inline int red(const ui::Image& image, int x, int y) {
    return static_cast<int>((image.pixelAt(x, y) >> 16) & 0xff);
}

// The second a frame of s600.mp4 belongs to: its grey level is 16 + 7 * second in video range.
inline int secondOf(const ui::Image& image) {
    const double level = red(image, image.pixelWidth() / 2, image.pixelHeight() / 2);
    return static_cast<int>(std::lround(level * 219.0 / 255.0 / 7.0));
}

}  // namespace mediatest
