#pragma once
#include "sim/server/UploadStorage.h"

#include <cstdint>
#include <memory>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace sim {

// The embedded tus 1.0 server (creation, termination) on libmicrohttpd, bound to 127.0.0.1
// only. Uploads go to /files/, a finished clip plays on its page /v/<id> (announced to the
// client in the creation answer's Hovrex-Page-URL header) and the demo user's avatar is
// /avatar@2x.png. Every request is handled on the server's one polling thread, so the storage needs
// no lock.
class UploadServer {
public:
    struct Options {
        std::string directory = "out/server";
        std::uint16_t port = 0;  // 0: any free port
        UploadStorage::Limits limits;
        unsigned idleTimeoutSeconds = 30;  // a client that sends nothing for this long is dropped
        std::string userName = "Demo Player";
    };

    // None (with the reason) when the folder or the port cannot be had.
    static std::unique_ptr<UploadServer> start(const Options& options, std::string* error = nullptr);
    ~UploadServer();

    std::uint16_t port() const { return port_; }
    std::string baseURL() const;                       // http://127.0.0.1:<port>
    std::string uploadsURL() const { return baseURL() + "/files/"; }
    std::string avatarURL() const { return baseURL() + "/avatar@2x.png"; }
    const Options& options() const { return options_; }

    struct Request;  // one request's progress, kept by libmicrohttpd between calls

private:
    explicit UploadServer(const Options& options);
    int handle(MHD_Connection* c, Request& r, const std::string& method, const std::string& url,
               const char* data, std::size_t* size);
    int answer(MHD_Connection* c, Request& r, const std::string& method, const std::string& url);
    int patchBegin(MHD_Connection* c, Request& r, const std::string& id);
    void finished(Request& r, bool completed);

    friend struct UploadServerGlue;  // libmicrohttpd's callbacks

    Options options_;
    UploadStorage storage_;
    std::string avatar_;
    MHD_Daemon* daemon_ = nullptr;
    std::uint16_t port_ = 0;
};

}  // namespace sim
