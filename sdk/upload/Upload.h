#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd {
class Thread;
}

namespace sdk {

class GrowingFile;

// How the reference host uploads: where to, and how patiently.
struct UploadConfig {
    std::string endpoint;           // a tus 1.0 creation URL; empty: uploads are refused
    int maxTries = 5;               // failed tries in a row before the upload fails
    double backoffSeconds = 1;      // first wait; doubles per try, up to backoffMaxSeconds
    double backoffMaxSeconds = 16;
    long stallSeconds = 15;         // no byte moved for this long: a time-out
    double requestSeconds = 60;     // one request's deadline (a PATCH's grows with its body)
    // An upload locked by a stalled request (423) is retried this long, past a server's idle
    // time-out (ours is 30 s), before the tries count.
    double lockWaitSeconds = 45;
    // An upload URL (a creation's Location, a kept one) on another scheme, host or port than the
    // endpoint is not followed unless this is set.
    bool followOtherHosts = false;
    // Large: the file is streamed, never buffered, and a cut PATCH keeps what arrived; each
    // PATCH's end costs the server a flush. With checksums the PATCHes are at most 16 MiB, cut
    // as the hashing ahead of the sending allows.
    std::int64_t chunkBytes = std::int64_t(1) << 30;
    double noticeInterval = 0.1;    // progress is reported at most this often
    std::int64_t maxBytesPerSecond = 0;  // 0: as fast as the link goes; else a cap (shares the link with the game)
    // Sent with every request (an API key, a client name): name and value. Never logged.
    std::vector<std::pair<std::string, std::string>> headers;
    // Each PATCH carries Upload-Checksum (sha1) so that the server keeps only the bytes we
    // sent; a server that knows no checksums ignores it.
    bool checksums = true;
    // The uplink a recent upload saw (Events::measured; the host keeps it between runs), which
    // the share session weighs a cut against an export encoded again by; 0: not known.
    double uplinkBytesPerSecond = 0;
    // Header lines ("Name: value") the host adds to one request: a bearer token, a signature
    // over the method and URL. Asked before every request, on the upload's worker thread, with
    // the request's method and URL; none: no extra headers.
    std::function<std::vector<std::string>(const std::string& method, const std::string& url)> headersForRequest;
};

// One clip's resumable upload: a tus 1.0 client on a worker thread that reports to the main
// thread. It resumes an upload URL it is given from the server's offset (HEAD), creates one
// otherwise, sends the file in PATCH chunks, and retries connection errors, time-outs, 409,
// 423, 429 and 5xx with jittered exponential backoff; other 4xx fail at once. A kept URL on
// another address than the endpoint is not tried (a new upload is made). Success is only
// ever reported when the server has acknowledged the last byte. An upload it gives up on for
// good (another file's, refused, cancelled, or one the host abandons) is ended on the server
// (DELETE), so it holds no room there.
class Upload : public std::enable_shared_from_this<Upload> {
public:
    // Every report runs on the main thread, posted after start() has returned.
    struct Events {
        std::function<void(const std::string& url, const std::optional<std::string>& page)> prepared;
        std::function<void(std::int64_t acknowledged)> acknowledged;
        std::function<void(std::int64_t bytes)> progress;  // sent so far, throttled
        // At a success that sent enough to tell: the bytes a second the PATCHes moved.
        std::function<void(double bytesPerSecond)> measured;
        // succeeded, or failed with the reason; `cancelled` after cancel().
        std::function<void(bool succeeded, bool cancelled, const std::string& why)> ended;
    };

    // Why `config`'s headers cannot be sent (empty when they can): a name that is not an HTTP
    // token, a value with a control character (a line break would forge headers), or a header
    // the tus protocol sets itself. An upload with such a header fails before any request.
    static std::string headerProblem(const UploadConfig& config);

    static std::shared_ptr<Upload> start(const UploadConfig& config, const std::string& file,
                                         std::map<std::string, std::string> metadata,
                                         std::optional<std::string> resumeURL, Events events,
                                         std::vector<std::string> abandoned = {});
    // The upload of a file still being written (GrowingFile): made with its length deferred,
    // it sends the bytes as they come and declares the length once the file has ended. A file
    // that fails ends the upload on the server and fails it; one begun again starts a new
    // upload (the old one ended on the server).
    static std::shared_ptr<Upload> follow(const UploadConfig& config, std::shared_ptr<GrowingFile> file,
                                          std::map<std::string, std::string> metadata, Events events,
                                          std::vector<std::string> abandoned = {});
    // Stops the worker (joining it); nothing more is reported.
    ~Upload();

    bool isRunning() const { return running_; }
    // Stops sending and asks the server to drop what it holds (termination); `ended` follows.
    void cancel();

    Upload(const UploadConfig& config, Events events);

    struct Shared;  // what the worker and the owner both see

private:
    static std::shared_ptr<Upload> create(const UploadConfig& config, Events events, std::vector<std::string> abandoned,
                                          const std::optional<std::string>& resumeURL);
    static void launch(const std::shared_ptr<Upload>& up);

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<fnd::Thread> thread_;
    Events events_;
    bool running_ = false;
};

}  // namespace sdk
