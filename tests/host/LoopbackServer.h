/*
 * Gives the download tests a real HTTP peer inside the test process. The constructor sets up the
 * listening socket before it starts the thread, so url() can be used as soon as it returns;
 * serve() then handles one connection at a time, reads the request up to its blank line, sends the
 * scripted reply and closes. stop_ and requests_ are atomic because the test's thread and the
 * server's thread share them.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A one-thread HTTP server on 127.0.0.1 at a free port, answering every request with the same
// scripted reply. It serves until destroyed; a stalled reply sends its head and then nothing
// until the server stops.
class LoopbackServer {
public:
    struct Reply {
        Reply(int status = 200, std::vector<std::uint8_t> body = {}, std::string extraHeaders = {})
            : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)) {}
        int status;
        std::vector<std::uint8_t> body;
        // Each header must end in CRLF, because the text is spliced between two others as it is.
        std::string extraHeaders;  // "Location: ...\r\n"
        bool stallAfterHead = false;
    };

    explicit LoopbackServer(Reply reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname() then reads back which one, for
        // url().
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    std::string url(const std::string& path = "/image.png") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            // Shutting down the listening socket makes a waiting accept() fail on Linux, and this
            // return then ends the thread so that the destructor's join() can finish.
            if (c < 0) return;
            ++requests_;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // Content-Length announces the whole body even for a stalled reply, which is why the
            // client goes on waiting for it.
            std::string head = "HTTP/1.1 " + std::to_string(reply_.status) + " X\r\nContent-Length: " +
                               std::to_string(reply_.body.size()) + "\r\n" + reply_.extraHeaders +
                               "Connection: close\r\n\r\n";
            send(c, head.data(), head.size());
            if (reply_.stallAfterHead) {
                // Hold the connection open, sending nothing, until the client gives up.
                while (!stop_ && ::recv(c, buf, sizeof buf, 0) > 0) {}
            } else {
                send(c, reply_.body.data(), reply_.body.size());
            }
            ::close(c);
        }
    }

    static void send(int c, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        // One send() may take only part of the data, so the loop advances by n: after 1000 of 4096
        // bytes, 3096 remain. MSG_NOSIGNAL turns a closed client into an error return instead of a
        // SIGPIPE that would end the test process.
        while (size > 0) {
            ssize_t n = ::send(c, p, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    Reply reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};
