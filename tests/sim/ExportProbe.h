#pragma once
// Reads an exported file back for the export tests: pictures as planes of 8-bit YUV 4:2:0 (upright
// as stored), sound as mono floats at the file's rate, and the order of the top-level MP4 boxes.
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

struct Picture {
    double time = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> y, u, v;
    int lumaAt(int x, int yy) const { return y[static_cast<std::size_t>(yy) * width + x]; }
    int crAt(int x, int yy) const { return v[static_cast<std::size_t>(yy / 2) * (width / 2) + x / 2]; }
};

class ExportProbe {
public:
    // Every picture with a time in [from, to), in showing order.
    static std::vector<Picture> pictures(const std::string& path, double from = 0, double to = 1e9);
    // The picture shown at `seconds` (the last one starting at or before it).
    static Picture pictureAt(const std::string& path, double seconds);
    struct Sound {
        int rate = 0;
        std::vector<float> mono;
    };
    static Sound sound(const std::string& path);
    // Root-level box types in file order ("ftyp", "moov", "mdat", ...).
    static std::vector<std::string> boxes(const std::string& path);
    // The bytes of each packet of the video track, in file order.
    static std::vector<std::string> videoPackets(const std::string& path);
    // Decodes every picture and sound block of the file as a player would, and counts what
    // FFmpeg says at warning level or worse while doing so (-1: the file does not open).
    static int decodeWarnings(const std::string& path);

    // Mean of |a - b| over the luma planes (same size).
    static double lumaDistance(const Picture& a, const Picture& b);
    // The amplitude of `hz` in samples [from, to) (Goertzel), and their root mean square.
    static double toneLevel(const Sound& s, double hz, double from, double to);
    static double rms(const Sound& s, double from, double to);
};

}  // namespace simtest
