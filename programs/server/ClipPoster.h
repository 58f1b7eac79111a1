#pragma once
#include <optional>
#include <string>

namespace server {

// The picture a shared clip's page shows before it plays, and that link previews show: the
// clip's first picture, upright, at most 1280 pixels wide, as PNG.
class ClipPoster {
public:
    struct Picture {
        int width = 0, height = 0;  // of the video, upright
    };
    // Writes the poster of the clip at `clip` to `poster`; none (nothing written) when the clip
    // has no picture that decodes.
    static std::optional<Picture> make(const std::string& clip, const std::string& poster);
};

}  // namespace server
