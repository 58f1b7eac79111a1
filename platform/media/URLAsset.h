#pragma once
#include "platform/foundation/Url.h"
#include "platform/media/MediaTime.h"

#include <atomic>
#include <memory>
#include <string>

namespace av {

class MediaFile;

// A media file named by a file URL. It reads the file's header once, when made; afterwards it
// never changes, so it may be shared between threads. An unreadable file still gives an asset:
// one with a zero duration and no frames.
class URLAsset {
public:
    static std::shared_ptr<URLAsset> URLAssetWithURL(const fnd::Url& url);

    const fnd::Url& URL() const { return url_; }
    // The clip's length as a rational time in its video track's timescale (audio track's when
    // there is no video); 0/1 for an unreadable file.
    MediaTime duration() const { return duration_; }
    bool isReadable() const { return readable_; }
    bool hasVideo() const { return hasVideo_; }
    // Stored picture size and the track's clockwise display rotation (0, 90, 180, 270).
    int naturalWidth() const { return width_; }
    int naturalHeight() const { return height_; }
    int preferredRotation() const { return rotation_; }
    // Why the file could not be read; empty when it could.
    const std::string& error() const { return error_; }
    // The file's path (empty for a URL that is not a file URL).
    const std::string& path() const { return path_; }

    // The file opened to read the header, handed over once (to the first image generator), so
    // that it is not opened a second time; none afterwards or for an unreadable file.
    std::unique_ptr<MediaFile> takeOpenedFile();

    explicit URLAsset(fnd::Url url) : url_(std::move(url)) {}
    ~URLAsset();
    URLAsset(const URLAsset&) = delete;
    URLAsset& operator=(const URLAsset&) = delete;

private:
    fnd::Url url_;
    std::string path_;
    MediaTime duration_ = MediaTime::zero();
    bool readable_ = false;
    bool hasVideo_ = false;
    int width_ = 0, height_ = 0, rotation_ = 0;
    std::string error_;
    std::atomic<MediaFile*> opened_{nullptr};  // owned until taken
};

}  // namespace av
