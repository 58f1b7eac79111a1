/*
 * Sends tus requests over one reused libcurl handle, blocking the calling thread until each ends.
 * The public calls build the protocol's header lines and hand them to perform, which sets the
 * options, runs the transfer and returns either the parsed answer or a response holding only the
 * transport's failure. During the transfer, libcurl calls back to parse header lines, read the
 * file's slice, report progress and check for a stop. The handle and the pending length are
 * unguarded, so calls on one client must not overlap.
 */
#include "sdk/upload/TusClient.h"

#include "sdk/upload/TusWire.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <unistd.h>

namespace sdk {

// `done` counts the bytes already handed to libcurl: the next read starts at offset + done, and
// size - done are left.
struct TusClient::Body {
    int fd = -1;
    std::int64_t offset = 0, size = 0, done = 0;
    const std::function<void(std::int64_t)>* sent = nullptr;
};

namespace {

struct Call {
    TusResponse response;
    TusClient::Body* body = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// Returning fewer bytes than were given would make libcurl end the transfer as failed.
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<Call*>(user)->response.readHeaderLine(std::string_view(data, size * n));
    return size * n;
}

std::size_t onBody(char*, std::size_t size, std::size_t n, void*) { return size * n; }  // answers are small; dropped

// Fills at most what is left of the slice, so bytes the file gains past it are not sent. A short
// read is fine, as libcurl asks again. pread leaves the descriptor's position alone, so another
// thread may read the same file meanwhile.
std::size_t onRead(char* buffer, std::size_t size, std::size_t n, void* user) {
    auto* b = static_cast<Call*>(user)->body;
    const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(size * n), b->size - b->done);
    if (want <= 0) return 0;
    while (true) {
        const ssize_t got = ::pread(b->fd, buffer, static_cast<std::size_t>(want), b->offset + b->done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return CURL_READFUNC_ABORT;  // the file shrank or failed: never send less quietly
        b->done += got;
        return static_cast<std::size_t>(got);
    }
}

// libcurl calls this during the transfer, also while no bytes move, which lets a stop end a
// stalled request. Non-zero aborts it. The same upload count may be reported more than once.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* call = static_cast<Call*>(user);
    if (call->stop->load()) return 1;
    if (call->body && call->body->sent) (*call->body->sent)(static_cast<std::int64_t>(ulnow));
    return 0;
}

}  // namespace

// The lower bounds matter because libcurl takes a zero time as no limit: a stallSeconds of 0
// becomes 1, and a requestSeconds of 0 becomes 0.01, or 10 ms. The stop flag is held by reference
// and must outlive the client.
TusClient::TusClient(long stallSeconds, const std::atomic<bool>& stop, std::int64_t maxBytesPerSecond, double requestSeconds,
                     Headers headers)
    : curl_(curl_easy_init()),
      stallSeconds_(std::max(1L, stallSeconds)),
      maxBytesPerSecond_(maxBytesPerSecond),
      requestSeconds_(std::max(0.01, requestSeconds)),
      stop_(stop),
      headersFor_(std::move(headers)) {}

TusClient::~TusClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

TusResponse TusClient::perform(const std::string& url, const char* method, const std::vector<std::string>& headers,
                               Body* body) {
    Call call;
    call.body = body;
    call.stop = &stop_;
    CURL* c = static_cast<CURL*>(curl_);
    if (!c) {
        call.response.error = "no libcurl handle";
        return call.response;
    }
    // Clears the options of the request before, so a HEAD's NOBODY or a PATCH's UPLOAD does not
    // carry over, but keeps open connections for reuse. Everything needed must be set again below.
    // Redirects stay at libcurl's default, not followed, so a 3xx comes back as the status.
    curl_easy_reset(c);
    char message[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds_);
    // A server that answers a byte at a time passes the stall check; the whole request has a deadline.
    double deadline = requestSeconds_;
    if (body) {
        // With 60 requestSeconds, a 1 MiB body gets 60 + 32 = 92 seconds without a cap, and 60 + 2
        // = 62 under a cap of 1 MiB/s. The factor of two leaves room for a link slower than the
        // cap.
        deadline += maxBytesPerSecond_ > 0 ? 2.0 * static_cast<double>(body->size) / static_cast<double>(maxBytesPerSecond_)
                                           : static_cast<double>(body->size) / kSlowestBytesPerSecond;
    }
    // Bounded before the cast, as converting a double too large for a long is undefined.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(deadline, 1e8) * 1000));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &call);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &call);
    // Changes only the method word; how libcurl treats the bodies is set by the options below.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    const std::string m = method;
    // Without this libcurl would wait for the body that a HEAD answer's Content-Length announces
    // but never brings.
    if (m == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (body) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(c, CURLOPT_READDATA, &call);
        // A known size goes out as Content-Length; without it an HTTP/1.1 upload would be chunked.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body->size));
        // libcurl's own size: a larger buffer leaves the cache between the file's read and the
        // socket's send (512 KiB cost about a tenth of the throughput at 1 GiB/s, bench_upload_span).
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 64L * 1024);
        if (maxBytesPerSecond_ > 0) curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(maxBytesPerSecond_));
    } else if (m == "POST") {
        // Makes this a real POST with an empty body, so that Content-Length: 0 is sent.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    }
    curl_slist* list = nullptr;
    list = curl_slist_append(list, (std::string("Tus-Resumable: ") + TusWire::kVersion).c_str());
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip per chunk
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    for (const auto& h : headers_) list = curl_slist_append(list, h.c_str());
    if (headersFor_) {
        // The host's lines for this request; one that could split into two (a line break
        // inside) is dropped.
        for (const auto& h : headersFor_(m, url))
            if (h.find_first_of("\r\n") == std::string::npos && h.find(':') != std::string::npos)
                list = curl_slist_append(list, h.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    const CURLcode rc = curl_easy_perform(c);
    // libcurl does not copy the list, so it must live until the transfer is over.
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        // A fresh response drops headers that came before the failure, leaving status 0. The
        // timeout flag covers connecting, stalling and the whole deadline alike.
        TusResponse failed;
        failed.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        failed.error = message[0] ? message : curl_easy_strerror(rc);
        if (stop_.load()) failed.error = "stopped";
        return failed;
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    call.response.status = code;
    return call.response;
}

TusResponse TusClient::create(const std::string& endpoint, std::int64_t length,
                              const std::map<std::string, std::string>& metadata) {
    // Zero is a known length and is sent as such; only a negative one defers.
    std::vector<std::string> h{length < 0 ? std::string("Upload-Defer-Length: 1") : "Upload-Length: " + std::to_string(length)};
    const std::string md = TusWire::encodeMetadata(metadata);
    if (!md.empty()) h.push_back("Upload-Metadata: " + md);
    return perform(endpoint, "POST", h, nullptr);
}

TusResponse TusClient::head(const std::string& url) { return perform(url, "HEAD", {}, nullptr); }

TusResponse TusClient::patch(const std::string& url, int fd, std::int64_t offset, std::int64_t size,
                             const std::function<void(std::int64_t)>& sent, const std::string& checksum) {
    Body b;
    b.fd = fd;
    b.offset = offset;
    b.size = size;
    b.sent = &sent;
    std::vector<std::string> h{"Upload-Offset: " + std::to_string(offset), std::string("Content-Type: ") + TusWire::kPatchType};
    if (!checksum.empty()) h.push_back("Upload-Checksum: " + checksum);
    // The length is spent as the request is built, so if this PATCH fails, it must be declared
    // again before a retry.
    if (declaredLength_ >= 0) h.push_back("Upload-Length: " + std::to_string(std::exchange(declaredLength_, -1)));
    return perform(url, "PATCH", h, &b);
}

TusResponse TusClient::terminate(const std::string& url) { return perform(url, "DELETE", {}, nullptr); }

}  // namespace sdk
