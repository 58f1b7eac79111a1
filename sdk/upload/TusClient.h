#pragma once
#include "sdk/upload/TusResponse.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sdk {

// One blocking tus 1.0 request at a time over libcurl, for a worker thread. http and https
// only (redirects too); a transfer that moves no byte for `stallSeconds` ends as timed out, so
// does a request that takes longer than `requestSeconds` (a PATCH gets that plus its body's
// time at kSlowestBytesPerSecond, or at twice its time under a send cap), and every request
// ends early once `stop` is set.
class TusClient {
public:
    static constexpr std::int64_t kSlowestBytesPerSecond = 32 << 10;

    // Header lines the host adds to each request, given its method and URL.
    using Headers = std::function<std::vector<std::string>(const std::string& method, const std::string& url)>;

    TusClient(long stallSeconds, const std::atomic<bool>& stop, std::int64_t maxBytesPerSecond = 0,
              double requestSeconds = 60, Headers headers = {});
    ~TusClient();
    TusClient(const TusClient&) = delete;
    TusClient& operator=(const TusClient&) = delete;

    // A negative `length`: not known yet (Upload-Defer-Length); a later PATCH declares it.
    TusResponse create(const std::string& endpoint, std::int64_t length,
                       const std::map<std::string, std::string>& metadata);
    TusResponse head(const std::string& url);
    // Sends [offset, offset + size) of the open file `fd`; `sent` hears the bytes gone so far.
    // `checksum`: the Upload-Checksum value of those bytes, or empty.
    TusResponse patch(const std::string& url, int fd, std::int64_t offset, std::int64_t size,
                      const std::function<void(std::int64_t)>& sent, const std::string& checksum = {});
    TusResponse terminate(const std::string& url);
    // The next PATCH declares the upload's length (Upload-Length) to a server that deferred it;
    // negative: it declares none.
    void declareLength(std::int64_t length) { declaredLength_ = length; }
    // Header lines ("Name: value") sent with every request after the protocol's own.
    void setHeaders(std::vector<std::string> lines) { headers_ = std::move(lines); }

    struct Body;  // a PATCH's slice of the file

private:
    TusResponse perform(const std::string& url, const char* method, const std::vector<std::string>& headers,
                        Body* body);

    void* curl_;
    long stallSeconds_;
    std::int64_t maxBytesPerSecond_;
    double requestSeconds_;
    const std::atomic<bool>& stop_;
    std::vector<std::string> headers_;
    Headers headersFor_;  // the host's, per request
    std::int64_t declaredLength_ = -1;
};

}  // namespace sdk
