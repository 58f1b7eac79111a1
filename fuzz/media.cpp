// Media files: bytes written to a file open as an asset and give frames, or give none; never a
// crash or a hang. Each input is asked for a few frames, plain and turned.
#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratchFile() {
    char tmpl[] = "/tmp/hovrex-fuzz-media-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    return tmpl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchFile();
    // Larger inputs only slow each run down; the containers' structure fits in far less.
    if (size > (1u << 20)) return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    if (!asset) std::abort();
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    const av::MediaTime d = asset->duration();
    const std::int64_t times[] = {0, d.value / 2, d.value};
    for (int turned = 0; turned < 2; ++turned) {
        generator->setAppliesPreferredTrackTransform(turned == 1);
        for (std::int64_t t : times) {
            av::MediaTime actual;
            auto image = generator->copyCGImageAtTime(av::MediaTimeMake(t, d.timescale > 0 ? d.timescale : 600),
                                                      &actual);
            if (image && (image->pixelWidth() <= 0 || image->pixelHeight() <= 0 || !actual.isValid()))
                std::abort();
        }
    }
    return 0;
}
