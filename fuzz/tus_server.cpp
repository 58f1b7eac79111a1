// The embedded upload server's request handling: any bytes sent to it on one connection get an
// HTTP answer or a closed connection, never a crash, and the server keeps answering afterwards.
#include "fuzz/FuzzSupport.h"
#include "programs/server/UploadServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

server::UploadServer& server() {
    static const auto s = [] {
        server::UploadServer::Options o;
        o.directory = fuzz::scratchDir() + "/server";
        o.limits.maxUploadLength = 1 << 16;
        o.limits.maxTotalBytes = 1 << 22;
        o.idleTimeoutSeconds = 1;
        auto started = server::UploadServer::start(o);
        if (!started) std::abort();
        return started.release();  // lives to the end of the process
    }();
    return *s;
}

std::string exchange(const std::uint8_t* data, std::size_t size, long waitMs = 100) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The server keeps a connection open after answering; a short wait ends the read instead.
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server().port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(fd, data, size, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);  // the end of the request: the server need not wait
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
            out.append(buf, n);
            if (out.find("\r\n\r\n") != std::string::npos && out.find("Content-Length: 0\r\n") != std::string::npos) break;
        }
    } else {
        std::abort();  // the server stopped listening
    }
    ::close(fd);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer = exchange(data, size);
    if (!answer.empty() && !answer.starts_with("HTTP/1.")) std::abort();
    static int runs = 0;
    if (++runs % 256 == 0) {
        static const std::string probe = "OPTIONS /files/ HTTP/1.1\r\nHost: x\r\n\r\n";
        const std::string got = exchange(reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size(), 5000);
        if (!got.starts_with("HTTP/1.1 204")) {
            std::fprintf(stderr, "the server no longer answers OPTIONS; it said: %.200s\n", got.c_str());
            std::abort();
        }
    }
    return 0;
}
