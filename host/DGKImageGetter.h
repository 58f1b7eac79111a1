#pragma once
#include "host/HXEError.h"
#include "platform/foundation/Url.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace fnd {
class DispatchQueue;
}
namespace ui {
class Image;
}

// Downloads images. file: URLs are read from disk, http: and https: URLs with libcurl (only
// those two protocols, redirects included), both on the getter's own worker thread; fetched
// bytes are decoded on a second worker so that one slow picture holds up no transfer. The result
// callback runs exactly once, on the main thread: with the image and no error, or with none
// and an error (other scheme, missing file, HTTP failure, time-out, body too large, bytes that
// do not decode).
class DGKImageGetter {
public:
    using Result = std::function<void(std::shared_ptr<ui::Image> image, std::optional<HXEError> error)>;

    struct Limits {
        long connectTimeoutSeconds = 10;
        // A transfer slower than one byte a second for this long is abandoned.
        long stallTimeoutSeconds = 15;
        long totalTimeoutSeconds = 60;
        std::size_t maxBytes = 32u << 20;
    };

    static constexpr const char* kErrorDomain = "DGKImageGetter";
    enum ErrorCode {
        UnsupportedURL = 1,
        FileNotFound = 2,
        ReadFailed = 3,
        NetworkFailed = 4,
        HTTPStatus = 5,
        TooLarge = 6,
        Undecodable = 7,
    };

    static std::shared_ptr<DGKImageGetter> sharedInstance();

    // Starts the download; true when it was queued (the callback runs either way).
    bool getImageWithURL(const fnd::Url& url, Result result);

    void setLimits(Limits limits);  // main thread, before the downloads it should govern
    Limits limits() const;
    // Blocks until every download queued so far has finished its work (tests).
    void waitUntilIdle();

    DGKImageGetter();
    ~DGKImageGetter();

private:
    std::shared_ptr<fnd::DispatchQueue> queue_;        // reading and fetching
    std::shared_ptr<fnd::DispatchQueue> decodeQueue_;  // decoding fetched bytes
    Limits limits_;
};
