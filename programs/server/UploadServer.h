#pragma once
#include "programs/server/UploadStorage.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace fnd {
class Thread;
}

namespace sdk {

// The embedded tus 1.0 server (creation, termination) on libmicrohttpd, bound to 127.0.0.1
// only. Uploads go to /files/, a finished clip plays on its page /v/<id> (announced to the
// client in the creation answer's Hovrex-Page-URL header) and is served from /files/<id> as a
// static file server serves it (ranges, HEAD, validators); the demo user's avatar is
// /avatar@2x.png. Every request is handled on the server's one polling thread, so the storage
// needs no lock. A folder keeps the port it was served on, so its URLs outlive a run.
class UploadServer {
public:
    struct Options {
        std::string directory = "out/server";
        // 0: the port this folder was last served on when it is free, else any free one.
        std::uint16_t port = 0;
        UploadStorage::Limits limits;
        unsigned idleTimeoutSeconds = 30;   // a client that sends nothing for this long is dropped
        double headerSeconds = 10;          // a request whose head takes longer is dropped
        unsigned connectionsPerAddress = 16;
        std::int64_t commitBytes = 4 << 20; // a long PATCH commits what it wrote this often
        std::string userName = "Demo Player";
        std::shared_ptr<UploadDisk> disk;   // none: the system's
    };

    // None (with the reason) when the folder or the port cannot be had.
    static std::unique_ptr<UploadServer> start(const Options& options, std::string* error = nullptr);
    ~UploadServer();

    std::uint16_t port() const { return port_; }
    std::string baseURL() const;                       // http://127.0.0.1:<port>
    std::string uploadsURL() const { return baseURL() + "/files/"; }
    std::string avatarURL() const { return baseURL() + "/avatar@2x.png"; }
    const Options& options() const { return options_; }

    // While held, the answer to the PATCH that completes an upload waits (its bytes are stored
    // and committed first); releasing sends the waiting answers. Any thread.
    void holdCompletions(bool hold);

    struct Request;     // one request's progress, kept by libmicrohttpd between calls
    struct Connection;  // one connection, for the header deadline

private:
    explicit UploadServer(const Options& options);
    void run(fnd::Thread& thread);
    void wake();
    void sweep();
    int handle(MHD_Connection* c, Request& r, const std::string& method, const std::string& url,
               const char* data, std::size_t* size);
    int answer(MHD_Connection* c, Request& r, const std::string& method, const std::string& url);
    int serveFile(MHD_Connection* c, const UploadStorage::Entry& e);
    int patchBegin(MHD_Connection* c, Request& r, const std::string& id);
    int patchEnd(MHD_Connection* c, Request& r);
    void takeOver(UploadStorage::Entry& e);
    void finished(Request& r);

    friend struct UploadServerGlue;  // libmicrohttpd's callbacks

    Options options_;
    UploadStorage storage_;
    std::string avatar_;
    MHD_Daemon* daemon_ = nullptr;
    std::uint16_t port_ = 0;
    int wake_ = -1;  // an eventfd: stop, or held answers to let go
    std::shared_ptr<fnd::Thread> thread_;
    std::atomic<bool> hold_{false};
    // The polling thread's own.
    std::uint64_t serial_ = 0;
    std::map<std::uint64_t, Request*> writers_;
    std::set<Connection*> connections_;
    // When connections were last asked whether their peer has gone (not on every wake: a
    // running upload wakes the loop for each piece it sends).
    std::chrono::steady_clock::time_point peersCheckedAt_{};
    std::vector<MHD_Connection*> held_;
};

}  // namespace sdk
