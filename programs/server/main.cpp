// hovrex-server: the embedded tus upload server alone, on 127.0.0.1, until SIGINT or SIGTERM, so
// that the page addresses a demo printed work again later.
#include "platform/foundation/Version.h"
#include "programs/server/UploadServer.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app("hovrex-server: the tus 1.0 upload server and its clip pages, on 127.0.0.1", "hovrex-server");
    std::string directory = "out/server", tokenFile;
    std::vector<std::string> origins;
    bool checksums = false;
    int port = 0;
    app.add_option("--dir", directory, "where uploads are stored (out/server)");
    app.add_option("--token-file", tokenFile,
                   "a file holding the bearer token the tus requests must carry (else HOVREX_SERVER_TOKEN; none: no token)");
    app.add_option("--cors-origin", origins, "an origin whose pages may upload here (repeatable; * for any)");
    app.add_flag("--require-checksums", checksums, "refuse every PATCH without an Upload-Checksum (460)");
    app.add_option("port", port, "the port; without one, the port this folder was first served on (the first time, one below the ephemeral range)")
        ->check(CLI::Range(0, 65535));
    app.set_version_flag("--version", std::string("hovrex-server ") + fnd::hovrexVersion(), "print the version");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help and --version: 0
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    // The signals are taken by sigwait below, not by a handler.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    server::UploadServer::Options o;
    o.directory = directory;
    o.port = static_cast<std::uint16_t>(port);
    o.corsOrigins = origins;
    o.requireChecksums = checksums;
    // The token comes from a file or the environment, never the command line (which every
    // user of the machine can read).
    if (!tokenFile.empty()) {
        std::ifstream in(tokenFile);
        if (!in || !std::getline(in, o.token) || o.token.empty()) {
            std::fprintf(stderr, "hovrex-server: no token in %s\n", tokenFile.c_str());
            return 2;
        }
    } else if (const char* t = std::getenv("HOVREX_SERVER_TOKEN"); t && *t) {
        o.token = t;
    }
    std::string error;
    auto server = server::UploadServer::start(o, &error);
    if (!server) {
        std::fprintf(stderr, "hovrex-server: %s\n", error.c_str());
        return 2;
    }
    std::printf("hovrex-server: tus 1.0 upload server at %s (storing in %s%s); clip pages at %s/v/<id>; Ctrl+C stops it\n",
                server->uploadsURL().c_str(), directory.c_str(), o.token.empty() ? "" : ", token required",
                server->baseURL().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    std::printf("hovrex-server: stopped\n");
    return 0;
}
