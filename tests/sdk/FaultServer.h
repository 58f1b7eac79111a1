/*
 * Plays the server side of resumable uploads for client tests. The constructor opens a listening
 * socket and starts a thread, which takes connections in turn: each carries one request, whose
 * headers are read before the method picks the answer, and is then closed. The fault is fixed at
 * construction and consulted along that path. Tests look in from their own thread, through copies
 * taken under m_ or through atomic counters, and the destructor stops the thread and joins it.
 */
#pragma once
// A small tus server on 127.0.0.1 that misbehaves on purpose: it keeps one upload in memory and
// answers HEAD and PATCH by the book, except where its fault says otherwise. One thread, one
// connection at a time (the client under test never runs two).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdktest {

class FaultServer {
public:
    enum class Fault {
        None,
        DropMidPatch,   // the first PATCH: half its body is kept, then the connection goes
        Error500Once,   // the first PATCH is answered 500 and kept nothing
        StallOnce,      // the first PATCH is read and never answered
        WrongOffset,    // every PATCH is acknowledged with more bytes than were sent
        GoneAfterCreate,// after the creation every connection is closed unanswered
        Forbidden,      // every PATCH is answered 403
        Trickle,        // every answer comes a byte at a time, 20 bytes a second
        Elsewhere,      // the creation puts the upload on another port
        LockedAWhile,   // PATCHes are answered 423 until 0.3 s after the first
    };

    explicit FaultServer(Fault fault) : fault_(fault) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port stays 0, so the kernel picks a free one; getsockname reads it back for
        // endpoint().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 8);
        // Started last, in the body rather than the initialiser list: by now the members declared
        // after thread_ exist too, and the socket is set up.
        thread_ = std::thread([this] { serve(); });
    }
    ~FaultServer() {
        // Set before the shutdown, so that a wait in waitReadable ends at its next 50 ms slice;
        // the shutdown itself wakes a thread blocked in accept.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_) + "/files/"; }
    std::string received() {
        std::lock_guard l(m_);
        return data_;
    }
    // Counts refused and dropped PATCHes too, not just those whose bytes were kept.
    int patches() const { return patches_; }
    // Where each PATCH said it started.
    std::vector<long> patchOffsets() {
        std::lock_guard l(m_);
        return offsets_;
    }
    int creations() const { return creations_; }
    // Every request's method line and headers, in arrival order.
    std::vector<std::string> heads() {
        std::lock_guard l(m_);
        return heads_;
    }
    int deletions() const { return deletions_; }

private:
    struct Req {
        std::string method, path, head, body;
        long contentLength = 0;
    };

    // With wholeBody false, r.body holds only what arrived along with the headers. handle() asks
    // for that and reads the rest itself, so that a fault can act in mid-body. False means the
    // peer closed, a call failed or the server is stopping.
    bool readRequest(int c, Req& r, bool wholeBody) {
        std::string buf;
        char ch[4096];
        while (buf.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(c)) return false;
            const ssize_t n = ::recv(c, ch, sizeof ch, 0);
            if (n <= 0) return false;
            buf.append(ch, n);
        }
        const std::size_t end = buf.find("\r\n\r\n");
        // Keeps the last header's CRLF, because header() looks for one at the end of each value.
        r.head = buf.substr(0, end + 2);
        r.body = buf.substr(end + 4);
        r.method = r.head.substr(0, r.head.find(' '));
        // For "PATCH /files/abc123 HTTP/1.1" the first space is at 5, so p is 6; the next is at
        // 19, giving the 13 characters of the path.
        const std::size_t p = r.head.find(' ') + 1;
        r.path = r.head.substr(p, r.head.find(' ', p) - p);
        const std::string cl = header(r.head, "Content-Length");
        r.contentLength = cl.empty() ? 0 : std::stol(cl);
        while (wholeBody && static_cast<long>(r.body.size()) < r.contentLength) {
            if (!waitReadable(c)) return false;
            const ssize_t n = ::recv(c, ch, sizeof ch, 0);
            if (n <= 0) return false;
            r.body.append(ch, n);
        }
        return true;
    }
    // Has no time limit of its own: it waits in 50 ms slices to notice stop_. A hang-up also
    // counts as readable, and the recv that follows reports it.
    bool waitReadable(int c) {
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    }
    static std::string header(const std::string& head, const std::string& name) {
        // Names match in any case. The leading CRLF keeps a name from matching inside a longer one
        // or in the request line; lowering keeps the length, so positions found in the copy hold
        // in head.
        std::string lower = head, key = "\r\n" + name + ":";
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t at = lower.find(key);
        if (at == std::string::npos) return "";
        std::size_t from = at + key.size();
        while (from < head.size() && head[from] == ' ') ++from;
        return head.substr(from, head.find("\r\n", from) - from);
    }
    // Each line in headers must bring its own CRLF, as the text is spliced in as it is.
    void reply(int c, const std::string& status, const std::string& headers = "") {
        const std::string r = "HTTP/1.1 " + status + "\r\nTus-Resumable: 1.0.0\r\n" + headers +
                              "Content-Length: 0\r\nConnection: close\r\n\r\n";
        if (fault_ != Fault::Trickle) {
            ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
            return;
        }
        for (std::size_t i = 0; i < r.size() && !stop_; ++i) {
            if (::send(c, r.data() + i, 1, MSG_NOSIGNAL) != 1) return;
            // This poll is also the pacing: 50 ms a byte, so a 100-byte answer takes 5 s. Only
            // POLLRDHUP is asked for, so unread request bytes do not cut the pause short.
            pollfd p{c, POLLRDHUP, 0};
            if (::poll(&p, 1, 50) > 0) return;  // the client has gone
        }
    }

    void serve() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            handle(c);
            ::close(c);
        }
    }

    void handle(int c) {
        // Checked before reading, so these connections leave nothing in heads_ or the counters.
        if (fault_ == Fault::GoneAfterCreate && creations_ > 0) return;
        Req r;
        if (!readRequest(c, r, false)) return;
        std::lock_guard l(m_);
        heads_.push_back(r.head);
        const std::string offsetText = "Upload-Offset: " + std::to_string(data_.size()) + "\r\n";
        if (r.method == "POST") {
            ++creations_;
            length_ = std::stol(header(r.head, "Upload-Length"));
            // A new creation discards the earlier upload's bytes, but patches_ runs on, so a fault
            // tied to the first PATCH does not come back.
            data_.clear();
            reply(c, "201 Created", fault_ == Fault::Elsewhere ? "Location: http://127.0.0.1:1/files/abc123\r\n"
                                                                : "Location: /files/abc123\r\n");
        } else if (r.method == "HEAD") {
            reply(c, "200 OK", offsetText + "Upload-Length: " + std::to_string(length_) + "\r\n");
        } else if (r.method == "DELETE") {
            ++deletions_;
            reply(c, "204 No Content");
        } else if (r.method == "PATCH") {
            // Counted before the offset check: a first PATCH refused with 409 still uses up a
            // once-only fault.
            const int n = ++patches_;
            // The "0" in front turns a missing header into 0 where stol would throw; "01024" still
            // reads as 1024. The check below uses the bare text, so a missing header gets 409 even
            // on an empty upload.
            offsets_.push_back(std::stol("0" + header(r.head, "Upload-Offset")));
            if (header(r.head, "Upload-Offset") != std::to_string(data_.size())) return reply(c, "409 Conflict", offsetText);
            if (fault_ == Fault::Forbidden) return reply(c, "403 Forbidden");
            if (fault_ == Fault::LockedAWhile) {
                const auto now = std::chrono::steady_clock::now();
                if (n == 1) firstPatch_ = now;
                if (now - firstPatch_ < std::chrono::milliseconds(300)) return reply(c, "423 Locked");
            }
            if (fault_ == Fault::Error500Once && n == 1) return reply(c, "500 Internal Server Error");
            if (fault_ == Fault::StallOnce && n == 1) {
                while (!stop_ && waitReadable(c)) {
                    char b[4096];
                    if (::recv(c, b, sizeof b, 0) <= 0) break;  // read on, answer never
                }
                return;
            }
            const long want = r.contentLength;
            char b[65536];
            // A first PATCH of 1001 bytes keeps 500 under DropMidPatch.
            const long keep = fault_ == Fault::DropMidPatch && n == 1 ? want / 2 : want;
            while (static_cast<long>(r.body.size()) < keep) {
                // Released while waiting so that tests can call received() during a slow body. It
                // must be held again before any way out of the loop, since the guard l unlocks it
                // at the end.
                m_.unlock();
                const bool ok = waitReadable(c);
                const ssize_t got = ok ? ::recv(c, b, sizeof b, 0) : 0;
                m_.lock();
                if (got <= 0) break;
                r.body.append(b, got);
            }
            // A read may run past the half: with 100000 bytes announced, 65536 may be in hand when
            // only 50000 are to be kept.
            if (static_cast<long>(r.body.size()) > keep) r.body.resize(keep);
            data_ += r.body;
            if (keep < want) return;  // the connection goes mid-body
            // Only the answer lies: with 5000 bytes held it says 5100, and a client that goes on
            // from there gets 409 with the true 5000.
            const std::size_t acked = fault_ == Fault::WrongOffset ? data_.size() + 100 : data_.size();
            reply(c, "204 No Content", "Upload-Offset: " + std::to_string(acked) + "\r\n");
        } else {
            reply(c, "405 Method Not Allowed");
        }
    }

    std::vector<std::string> heads_;
    Fault fault_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards heads_, data_ and offsets_, which tests read; length_ and firstPatch_ are touched by
    // the server thread alone.
    std::mutex m_;
    std::string data_;
    std::vector<long> offsets_;
    long length_ = 0;
    std::chrono::steady_clock::time_point firstPatch_{};
    // Atomic so that a test can read them without m_, even while a stalled PATCH holds it.
    std::atomic<int> patches_{0}, creations_{0}, deletions_{0};
};

}  // namespace sdktest
