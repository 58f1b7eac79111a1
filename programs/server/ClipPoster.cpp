/*
 * Takes the frame at the start of a clip, shrinks it to at most 1280 pixels wide and stores it as
 * a PNG. Any step that fails yields no picture.
 */
#include "programs/server/ClipPoster.h"

#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

#include <cairo.h>

#include <cstdio>

namespace server {


std::optional<ClipPoster::Picture> ClipPoster::make(const std::string& clip, const std::string& poster) {
    auto gen = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(clip)));
    if (!gen) return std::nullopt;
    gen->setAppliesPreferredTrackTransform(true);
    auto frame = gen->copyCGImageAtTime(av::MediaTimeMake(0, 600), nullptr);
    if (!frame || frame->pixelWidth() <= 0 || frame->pixelHeight() <= 0) return std::nullopt;
    // The size returned is that of the frame before shrinking, not of the PNG.
    Picture p{frame->pixelWidth(), frame->pixelHeight()};
    const ui::Size size = frame->size();
    // A frame 1920 pixels wide gets 0.667; one of 1280 or less is used as it is, never enlarged.
    const double k = p.width > 1280 ? 1280.0 / p.width : 1;
    auto small = k < 1 ? frame->scaledToSize({size.width * k, size.height * k}) : frame;
    if (!small) return std::nullopt;
    // Written aside and renamed, so a page never links a half-written picture.
    const std::string part = poster + ".part";
    // The rename is tried only after a complete write, and a failure of either removes the partial
    // file.
    if (cairo_surface_write_to_png(small->cairoSurface(), part.c_str()) != CAIRO_STATUS_SUCCESS ||
        std::rename(part.c_str(), poster.c_str()) != 0) {
        std::remove(part.c_str());
        return std::nullopt;
    }
    return p;
}

}  // namespace server
