// The upload client's transfer logic against a server whose every answer the input scripts
// (status, offsets, Location, cut connections): it always ends, within its limits, and reports
// success only after the server has acknowledged the whole file.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/upload/Upload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Aborts, which the fuzzer records as a failure. Unlike assert, it is an ordinary call, so its
// argument is evaluated in every build; the constructor below relies on that for bind and listen.
void check(bool ok) {
    if (!ok) std::abort();
}

constexpr std::int64_t kLength = 3000;

// Answers one connection at a time on its own thread, spending two script bytes on each request it
// reads in full. Once the thread runs, script_, at_ and received_ belong to it alone; only stop_
// and lastOffset_ are shared with the test thread, hence atomic.
class ScriptedServer {
public:
    ScriptedServer(const std::uint8_t* data, std::size_t size) : script_(data, data + size) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Port 0 in the zeroed address lets the system pick a free port, and getsockname reads
        // back which one.
        check(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
              ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        port_ = ntohs(a.sin_port);
        // Started last, in the body: received_ and lastOffset_ are declared after thread_, so a
        // start from the initialiser list could run serve() before they are set.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        // The order matters: the flag and the shutdown end serve(), the join waits for it, and
        // only then is the descriptor closed, so the thread never polls a number that has been
        // reused.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/files/"; }
    // The last Upload-Offset it answered (-1: none yet).
    std::int64_t lastOffset() const { return lastOffset_; }

private:
    unsigned next() { return at_ < script_.size() ? script_[at_++] : 0xff; }

    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit brings the loop back to stop_ even when no client connects.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            handle(c);
            ::close(c);
        }
    }

    // Reads the head and then the whole body before any answer. It returns false if the peer
    // closes or stays silent for 2 s, and handle() then drops the connection without using script
    // bytes.
    bool readRequest(int c, std::string& head) {
        std::string buf;
        char b[4096];
        while (buf.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            const ssize_t n = ::recv(c, b, sizeof b, 0);
            if (n <= 0) return false;
            buf.append(b, n);
        }
        head = buf.substr(0, buf.find("\r\n\r\n") + 4);
        // Body bytes may arrive in the same read as the head, so they are counted first.
        std::size_t body = buf.size() - head.size();
        const std::size_t cl = head.find("Content-Length: ");
        const std::size_t want = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
        while (body < want) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return false;
            const ssize_t n = ::recv(c, b, sizeof b, 0);
            if (n <= 0) return false;
            body += static_cast<std::size_t>(n);
        }
        // Only a PATCH whose body came in full moves the count: Upload-Offset 1000 with 1000 body
        // bytes gives 2000.
        received_ = head.starts_with("PATCH ") ? offsetOf(head) + static_cast<std::int64_t>(body) : received_;
        return true;
    }
    static std::int64_t offsetOf(const std::string& head) {
        const std::size_t at = head.find("Upload-Offset: ");
        return at == std::string::npos ? 0 : std::stoll(head.substr(at + 15));
    }

    void handle(int c) {
        std::string head;
        if (!readRequest(c, head)) return;
        // Bytes 1 and 2 mean kind 1 and variant 2: a 204 that claims offset 3000, whatever was
        // received.
        const unsigned kind = next(), variant = next();
        if (kind == 0xff) return;  // the script is over: every later connection is cut
        std::string headers;
        // Variant 0 is the true count, then come the start, the full length and one past it; -1
        // sends no offset header and -2 one that is not a number.
        const std::int64_t offsets[] = {received_, 0, kLength, kLength + 1, -1, -2};
        const std::int64_t offset = offsets[variant % 6];
        if (offset >= 0) {
            headers += "Upload-Offset: " + std::to_string(offset) + "\r\n";
            lastOffset_ = offset;
        } else if (offset == -2) {
            headers += "Upload-Offset: abc\r\n";
        }
        const char* locations[] = {"/files/abc", "abc", "http://127.0.0.1:1/files/abc", "file:///etc/passwd", "", "//elsewhere/x"};
        std::string status;
        // The same variant byte picks the offset and the detail here, each with its own modulus:
        // variant 6 gives the true count (6 % 6 = 0) with 410 Gone (6 % 8 = 6).
        switch (kind % 6) {
            case 0: status = "201 Created"; headers += std::string("Location: ") + locations[variant % 6] + "\r\n"; break;
            case 1: status = "204 No Content"; break;
            // An even variant states 2999, one byte short of the real file; an odd one states
            // 3000.
            case 2: status = "200 OK"; headers += "Upload-Length: " + std::to_string(variant % 2 ? kLength : kLength - 1) + "\r\n"; break;
            case 3: {
                const char* codes[] = {"409 Conflict", "423 Locked", "429 Too Many Requests", "500 Oops", "403 Forbidden", "404 Not Found", "410 Gone", "412 Precondition Failed"};
                status = codes[variant % 8];
                break;
            }
            case 4: return;  // cut without an answer
            default: status = "200 OK\r\nnot a header line"; break;
        }
        const std::string r = "HTTP/1.1 " + status + "\r\nTus-Resumable: 1.0.0\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
    }

    std::vector<std::uint8_t> script_;
    std::size_t at_ = 0;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::int64_t received_ = 0;
    std::atomic<std::int64_t> lastOffset_{-1};
};

const std::string& clipFile() {
    // Written once per process. The temporary stream is destroyed at the end of its statement, so
    // the file is flushed and closed before the path is handed out.
    static const std::string path = [] {
        const std::string p = fuzz::scratchDir() + "/clip.bin";
        std::ofstream(p, std::ios::binary) << std::string(static_cast<std::size_t>(kLength), 'c');
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared first, so destroyed last: the server outlives the upload that talks to it. 64 bytes
    // script at most 32 answers.
    ScriptedServer server(data, std::min<std::size_t>(size, 64));
    sdk::UploadConfig config;
    config.endpoint = server.endpoint();
    config.maxTries = 3;
    config.backoffSeconds = 0.001;
    config.backoffMaxSeconds = 0.002;
    config.lockWaitSeconds = 0.01;
    config.requestSeconds = 3;
    config.stallSeconds = 1;
    config.chunkBytes = 1000;
    bool ended = false, ok = false;
    sdk::Upload::Events e;
    e.ended = [&](bool succeeded, bool, const std::string&) {
        ended = true;
        ok = succeeded;
    };
    // The first byte serves twice: odd also means resuming at /files/abc, and it is still the
    // first answer's kind. So 1 resumes and is met with 204, while 0 starts anew and is met with
    // 201.
    const std::optional<std::string> resume =
        size > 0 && data[0] % 2 ? std::optional<std::string>(server.endpoint() + "abc") : std::nullopt;
    auto up = sdk::Upload::start(config, clipFile(), {{"title", "Run"}}, resume, e);
    fnd::RunLoop::main().runUntil([&] { return ended; }, 60);
    check(ended);  // it always ends
    // An offset of 3001, or none at all (-1), must not count as success.
    if (ok) check(server.lastOffset() == kLength);
    return 0;
}
