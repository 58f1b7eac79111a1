#pragma once
#include <string>

namespace restest {

// What a whole decode of an image file found, read with libpng or libjpeg directly so that these
// checks stand apart from the platform's own image loader.
struct ImageProbe {
    std::string format;  // "png" or "jpg" from the file's first bytes; empty when neither
    unsigned width = 0, height = 0;
    std::string error;  // empty when every pixel decoded

    static ImageProbe read(const std::string& path);
};

}  // namespace restest
