/*
 * Fetches images from file and http(s) URLs away from the caller and hands each result, an image
 * or an error, to the main queue. getImageWithURL puts a job on the fetch queue: a file is read
 * and decoded there, while a web body is downloaded there and its bytes move on to the decode
 * queue. Failures travel as an Outcome beside the image, and every path ends in deliver, once per
 * request. Each job carries its own copy of the limits and never touches the getter's members.
 */
#include "host/DGKImageGetter.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RegularFile.h"
#include "platform/ui/Image.h"

#include <curl/curl.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

HXEError failure(DGKImageGetter::ErrorCode code, std::string message) {
    return HXEError{DGKImageGetter::kErrorDomain, code, std::move(message)};
}

// "a@2x.png" is drawn at scale 2, as for files.
double scaleForPath(const std::string& path) {
    // The folder part goes first, so a dot in it is not taken for the extension's: in "v1.2/pic"
    // the name is "pic".
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2.0 : 1.0;
}

// Holds an image or an error, except from download, where neither being set means success.
struct Outcome {
    std::shared_ptr<ui::Image> image;
    std::optional<HXEError> error;
};

Outcome readFile(const fnd::Url& url, const DGKImageGetter::Limits& limits) {
    const std::string path = url.path();
    // Regular files only, checked on the opened file: a FIFO would block this worker forever.
    std::string bytes, why;
    using Problem = fnd::RegularFile::Problem;
    Problem problem = Problem::None;
    if (!fnd::RegularFile::read(path, bytes, limits.maxBytes, &why, &problem)) {
        // A directory is reported like a missing file. Problems without a case of their own keep
        // the reader's text from `why`.
        switch (problem) {
            case Problem::Missing:
            case Problem::Directory: return {nullptr, failure(DGKImageGetter::FileNotFound, "no file at " + path)};
            case Problem::TooLarge: return {nullptr, failure(DGKImageGetter::TooLarge, path + " is too large")};
            default: return {nullptr, failure(DGKImageGetter::ReadFailed, why)};
        }
    }
    // A file refused once this run is refused again without decoding it again.
    auto image = ui::Image::imageWithFileBytes(path, bytes, scaleForPath(path));
    if (!image) return {nullptr, failure(DGKImageGetter::Undecodable, path + " is not an image")};
    return {image, std::nullopt};
}

// What collect fills during one transfer. The callback can only signal failure by its count, so
// tooLarge tells download the reason.
struct Body {
    std::vector<std::uint8_t> bytes;
    std::size_t maxBytes;
    bool tooLarge = false;
};

// libcurl calls this once per piece of the body. The cap is tested before appending, so bytes
// never exceeds maxBytes: with a cap of 10 and 8 held, 2 more fit and 3 more stop the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->bytes.size() + n > body->maxBytes) {
        body->tooLarge = true;
        return 0;  // aborts the transfer
    }
    body->bytes.insert(body->bytes.end(), data, data + n);
    return n;
}

// The body goes to `bytes`; the outcome holds only an error (the decoding comes later).
Outcome download(const fnd::Url& url, const DGKImageGetter::Limits& limits, std::vector<std::uint8_t>& bytes) {
    // Each getter has a fetch queue of its own, so two downloads may arrive here together; the
    // global set-up must run once, before any handle is made.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl) return {nullptr, failure(DGKImageGetter::NetworkFailed, "cannot start a transfer")};
    Body body{{}, limits.maxBytes};
    // Zeroed, so that an empty text after the transfer means libcurl wrote no details and the
    // generic message is used.
    char message[CURL_ERROR_SIZE] = {};
    const std::string& text = url.absoluteString();
    curl_easy_setopt(curl, CURLOPT_URL, text.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    // Only the web, also after a redirect: a server must not steer us to file: or elsewhere.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which does not suit a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // Gives up when the speed stays under 1 byte a second for the stall time; the total limit
    // below also ends a transfer that merely trickles.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
    // Refuses a body whose announced size is over the cap; collect covers one that announces none.
    // The setter is variadic, so the cast is needed for the argument to have the type libcurl
    // reads.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "DGKImageGetter/1");

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status must be read while the handle still exists.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Tested before rc: when collect stops a transfer, libcurl reports a write error, which the
    // next test would turn into NetworkFailed.
    if (body.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return {nullptr, failure(DGKImageGetter::TooLarge, text + ": body too large")};
    if (rc != CURLE_OK)
        return {nullptr, failure(DGKImageGetter::NetworkFailed,
                                 text + ": " + (message[0] ? message : curl_easy_strerror(rc)))};
    // A 404 is still a completed transfer with CURLE_OK, so the status needs its own test. It is
    // that of the last response, after any redirects.
    if (status < 200 || status >= 300)
        return {nullptr, failure(DGKImageGetter::HTTPStatus, text + ": HTTP " + std::to_string(status))};
    bytes = std::move(body.bytes);
    return {nullptr, std::nullopt};
}

// Decoding runs on its own queue, so a slow picture never holds up the transfers behind it.
Outcome decodeBody(const fnd::Url& url, const std::vector<std::uint8_t>& bytes) {
    // The scale follows the address asked for, not the one a redirect led to.
    auto image = ui::Image::imageWithData(bytes.data(), bytes.size(), scaleForPath(url.path()));
    if (!image) return {nullptr, failure(DGKImageGetter::Undecodable, url.absoluteString() + ": not an image")};
    return {image, std::nullopt};
}

// Posts even when called on the main thread, so a callback never runs inside getImageWithURL.
void deliver(DGKImageGetter::Result result, Outcome outcome) {
    fnd::DispatchQueue::main().async([result = std::move(result), outcome = std::move(outcome)] {
        result(outcome.image, outcome.error);
    });
}

}  // namespace

std::shared_ptr<DGKImageGetter> DGKImageGetter::sharedInstance() {
    static const auto getter = std::make_shared<DGKImageGetter>();
    return getter;
}

DGKImageGetter::DGKImageGetter()
    : queue_(fnd::DispatchQueue::create("DGKImageGetter")),
      decodeQueue_(fnd::DispatchQueue::create("DGKImageGetter.decode")) {}
DGKImageGetter::~DGKImageGetter() = default;

// Affects later requests only, since jobs already queued hold their own copy.
void DGKImageGetter::setLimits(Limits limits) { limits_ = limits; }
DGKImageGetter::Limits DGKImageGetter::limits() const { return limits_; }
void DGKImageGetter::waitUntilIdle() {
    // Fetches hand their bytes to the decoder: once the fetch queue is idle, nothing more comes.
    queue_->waitUntilIdle();
    // Results may still be waiting on the main queue when this returns.
    decodeQueue_->waitUntilIdle();
}

bool DGKImageGetter::getImageWithURL(const fnd::Url& url, Result result) {
    // A stand-by that does nothing, so deliver can call the result without testing it.
    if (!result) result = [](std::shared_ptr<ui::Image>, std::optional<HXEError>) {};
    const std::string scheme = url.scheme();
    const bool file = url.isFileURL();
    const bool web = scheme == "http" || scheme == "https";
    if (!file && !web) {
        // The error is delivered as well as returning false, so a caller that acts on both handles
        // it twice.
        deliver(std::move(result),
                {nullptr, failure(UnsupportedURL, "cannot fetch " + url.absoluteString())});
        return false;
    }
    queue_->async([url, limits = limits_, file, decoder = decodeQueue_, result = std::move(result)]() mutable {
        if (file) {
            deliver(std::move(result), readFile(url, limits));
            return;
        }
        std::vector<std::uint8_t> bytes;
        Outcome fetched = download(url, limits, bytes);
        if (fetched.error) {
            deliver(std::move(result), std::move(fetched));
            return;
        }
        // The bytes are moved, not copied, and the fetch job ends here, leaving its queue to the
        // next request.
        decoder->async([url, bytes = std::move(bytes), result = std::move(result)]() mutable {
            deliver(std::move(result), decodeBody(url, bytes));
        });
    });
    return true;
}
