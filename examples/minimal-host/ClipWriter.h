#pragma once
#include <cstdint>
#include <memory>
#include <string>

// This game's recorder, behind Hovrex::startRecording and the draw-itself calls: RGBA pictures
// and 48 kHz stereo float sound into one MP4 (H.264 and AAC through FFmpeg), encoded on the
// calling thread. A game on the reference host gets the host's recorder instead.
class ClipWriter {
public:
    // None, with the reason, when the encoders or the file cannot be set up.
    static std::unique_ptr<ClipWriter> open(const std::string& path, int width, int height, std::string* error);
    ~ClipWriter();
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // A picture of the opened size at `seconds` since the start.
    bool picture(const std::uint8_t* rgba, int stride, double seconds);
    // Interleaved stereo samples following the last ones.
    bool sound(const float* samples, int frames);
    // Ends both streams and writes the index; the file is playable when this is true.
    bool finish(std::string* error);

    struct State;

private:
    explicit ClipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};
