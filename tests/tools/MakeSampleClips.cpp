// Makes the SDK tests' sample clips once per build: make_sample_clips <dir> <seconds>...
// writes <dir>/sample-<seconds>s.mp4 (320 x 180, with sound) for each length.
#include "programs/demo/game/SampleClip.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dir> <seconds>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        demo::SampleClip::Options o;
        o.seconds = std::stoi(argv[i]);
        o.width = 320;
        o.height = 180;
        const std::string path = std::string(argv[1]) + "/sample-" + argv[i] + "s.mp4";
        std::string error;
        if (!demo::SampleClip::make(path, o, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
