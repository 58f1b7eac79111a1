// Sound files: bytes written to a file give a player with a sane layout, or none.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioPlayer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("audio", data, size);
    std::string error;
    auto player = av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), &error);
    if (!player) return 0;
    const int channels = player->numberOfChannels();
    if (channels < 1 || player->sampleRate() < 1 || !std::isfinite(player->duration()) ||
        player->duration() < 0 || player->samples()->size() % channels != 0)
        std::abort();
    return 0;
}
