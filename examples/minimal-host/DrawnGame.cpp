#include "DrawnGame.h"

#include "host/Hovrex.h"

#include <cmath>
#include <cstdint>
#include <vector>

// Each display tick: draw the picture into RGBA pixels, hand it over with the run loop's time,
// then hand over the sound played since the last tick (interleaved float, any rate).
void recordTick(std::vector<std::uint8_t>& rgba, int width, int height, double time, double tick) {
    const int square = static_cast<int>(std::fmod(time * 120, width - 40));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool inSquare = x >= square && x < square + 40 && y >= height / 2 - 20 && y < height / 2 + 20;
            px[0] = inSquare ? 230 : 40;
            px[1] = inSquare ? 60 : static_cast<std::uint8_t>(80 + y * 100 / height);
            px[2] = inSquare ? 60 : 160;
            px[3] = 255;
        }
    Hovrex::recordPicture(rgba.data(), width * 4, width, height, time);

    constexpr int kRate = 48000;
    const int frames = static_cast<int>(std::lround(tick * kRate));
    std::vector<float> sound(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = time + static_cast<double>(i) / kRate;
        sound[2 * i] = sound[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * 3.14159265358979 * 440 * t));
    }
    Hovrex::recordSound(sound.data(), frames, kRate, 2);
}
