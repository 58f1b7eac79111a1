#include "sim/frontend/Demo.h"

#include "sim/server/UploadServer.h"

#include <csignal>
#include <cstdio>

namespace sim {

int Demo::serve(const std::string& directory, std::uint16_t port) {
    // The signals are taken by sigwait below, not by a handler.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    UploadServer::Options o;
    o.directory = directory;
    o.port = port;
    std::string error;
    auto server = UploadServer::start(o, &error);
    if (!server) {
        std::fprintf(stderr, "hovrex-demo: %s\n", error.c_str());
        return 2;
    }
    // Without a port, the folder's own: the addresses the demo printed work again.
    std::printf("hovrex-demo: tus 1.0 upload server at %s (storing in %s); clip pages at %s/v/<id>; Ctrl+C stops it\n",
                server->uploadsURL().c_str(), directory.c_str(), server->baseURL().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    std::printf("hovrex-demo: stopped\n");
    return 0;
}

}  // namespace sim
