#pragma once
// Plain sockets to 127.0.0.1 for tests that must send what no well-behaved client would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace sdktest {

class RawHttp {
public:
    // `from`: the local address to connect from (another one of 127/8 looks like another client).
    explicit RawHttp(std::uint16_t port, double timeoutSeconds = 10, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        timeval tv{static_cast<time_t>(timeoutSeconds), static_cast<suseconds_t>((timeoutSeconds - static_cast<time_t>(timeoutSeconds)) * 1e6)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawHttp() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // Everything until the server closes or the time-out; "" when nothing came.
    std::string readAll() {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) out.append(buf, n);
        return out;
    }
    // The first answer's head (up to the blank line), reading no further.
    std::string readHead() {
        std::string out;
        char c;
        while (out.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) out += c;
        return out;
    }
    // The first answer whole: its head and the Content-Length bytes after it (none after a
    // HEAD's answer).
    std::string readAnswer(bool toHead = false) {
        std::string out = readHead();
        const std::string length = toHead ? "" : header(out, "Content-Length");
        std::size_t left = length.empty() ? 0 : std::stoul(length);
        char buf[4096];
        for (ssize_t n; left > 0 && (n = ::recv(fd_, buf, std::min(sizeof buf, left), 0)) > 0; left -= static_cast<std::size_t>(n))
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    static int status(const std::string& head) {
        return head.size() >= 12 && head.starts_with("HTTP/1.") ? std::stoi(head.substr(9, 3)) : 0;
    }
    static std::string header(const std::string& head, const std::string& name) {
        const std::string key = "\r\n" + name + ": ";
        auto lower = [](std::string s) {
            for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return s;
        };
        const std::size_t at = lower(head).find(lower(key));
        if (at == std::string::npos) return "";
        const std::size_t from = at + key.size();
        return head.substr(from, head.find("\r\n", from) - from);
    }
    // One request on a fresh connection; the status of its answer (0: none).
    static int ask(std::uint16_t port, const std::string& request, std::string* head = nullptr) {
        RawHttp c(port);
        if (!c.send(request)) return 0;
        const std::string h = c.readHead();
        if (head) *head = h;
        return status(h);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace sdktest
