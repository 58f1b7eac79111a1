// Media files: bytes written to a file open as an asset and give frames, or give none; never a
// crash or a hang. Each input is asked for a few frames, plain and turned.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("media", data, size);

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
