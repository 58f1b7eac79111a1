// Sound files: bytes written to a file give a player with a sane layout, or none.
#include "platform/foundation/Url.h"
#include "platform/media/AudioPlayer.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratchFile() {
    char tmpl[] = "/tmp/hovrex-fuzz-audio-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    return tmpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    std::string error;
    auto player = av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), &error);
    if (!player) return 0;
    const int channels = player->numberOfChannels();
    if (channels < 1 || player->sampleRate() < 1 || !std::isfinite(player->duration()) ||
        player->duration() < 0 || player->samples()->size() % channels != 0)
        std::abort();
    return 0;
}
