/*
 * Opens a file URL once, copies the header facts into the asset and keeps the open file in an
 * atomic pointer until it is claimed. On failure the defaults stay and `error_` holds the reason.
 */
#include "platform/media/URLAsset.h"

#include "platform/media/MediaFile.h"

namespace av {

std::shared_ptr<URLAsset> URLAsset::URLAssetWithURL(const fnd::Url& url) {
    auto asset = std::make_shared<URLAsset>(url);
    if (!url.isFileURL()) {
        asset->error_ = "not a file URL: " + url.absoluteString();
        return asset;
    }
    asset->path_ = url.path();
    std::string error;
    auto file = MediaFile::open(asset->path_, &error);
    if (!file) {
        asset->error_ = error;
        return asset;
    }
    asset->readable_ = true;
    asset->duration_ = file->duration();
    asset->hasVideo_ = file->videoStream() >= 0;
    asset->width_ = file->width();
    asset->height_ = file->height();
    asset->rotation_ = file->rotation();
    asset->opened_.store(file.release());
    return asset;
}

URLAsset::~URLAsset() { delete opened_.load(); }

// The exchange leaves null behind, so of two threads calling at once one gets the file and the
// other nothing.
std::unique_ptr<MediaFile> URLAsset::takeOpenedFile() { return std::unique_ptr<MediaFile>(opened_.exchange(nullptr)); }

}  // namespace av
