#pragma once
#include "programs/server/BodyHasher.h"
#include "programs/server/UploadStorage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace fnd {
class Thread;
}

namespace server {

// The embedded tus 1.0 server (creation, creation-with-upload, creation-defer-length,
// termination, checksum, expiration) on libmicrohttpd, bound to 127.0.0.1 only. An upload has
// two addresses: its upload URL /files/<secret> (only the uploader holds it; every write and the
// removal go there) and its share id, public and read-only: the page /v/<share> (announced in the
// creation answer's Hovrex-Page-URL header), the finished video /media/<share>.mp4 and its poster
// /media/<share>.png, served as a static file server serves them (ranges, HEAD, validators). The
// demo user's avatar is /avatar@2x.png. Every request is handled on the server's one polling
// thread, so the storage needs no lock. A folder keeps the port it was first served on, so its
// URLs outlive a run.
class UploadServer {
public:
    struct Options {
        std::string directory = "out/server";
        // 0: the port this folder was first served on (one outside the system's ephemeral range
        // is chosen the first time).
        std::uint16_t port = 0;
        UploadStorage::Limits limits;
        unsigned idleTimeoutSeconds = 30;   // a client that sends nothing for this long is dropped
        double headerSeconds = 10;          // a request whose head takes longer is dropped
        // Connections: one address past its share, or all past the total, first close the
        // oldest idle one; when none is idle the newcomer is answered 503 with Retry-After.
        // On loopback every local program is one address, so its share is most of the total.
        unsigned connectionsPerAddress = 192;
        unsigned maxConnections = 256;
        // Unfinished uploads one address may hold (count, reserved bytes); past them creation
        // is answered 429. On loopback every local program counts as one address: the token
        // is what keeps strangers out there.
        int uploadsPerAddress = 32;
        std::int64_t reservedBytesPerAddress = std::int64_t(8) << 30;
        std::int64_t commitBytes = 4 << 20; // a long PATCH commits what it wrote this often
        // Non-empty: the tus requests (creation, HEAD, PATCH, DELETE) need
        // "Authorization: Bearer <token>"; the pages and videos stay public.
        std::string token;
        // Every PATCH must carry Upload-Checksum (else 460).
        bool requireChecksums = false;
        // Origins whose pages may use the tus endpoints (CORS); "*" allows any. None: no CORS.
        std::vector<std::string> corsOrigins;
        std::string userName = "demo::Demo Player";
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

    // The ports a folder is given the first time: below the system's ephemeral range, so that
    // no outgoing connection takes the port between runs.
    static std::pair<std::uint16_t, std::uint16_t> stablePortRange();

    struct Request;     // one request's progress, kept by libmicrohttpd between calls
    struct Connection;  // one connection, for the header deadline and the caps

private:
    explicit UploadServer(const Options& options);
    void run(fnd::Thread& thread);
    void wake();
    void sweep();
    void admit(Connection& k);
    void linger(Connection& k);
    int begin(MHD_Connection* c, Request& r);
    int handle(MHD_Connection* c, Request& r, const char* data, std::size_t* size);
    int answer(MHD_Connection* c, Request& r);
    int serveFile(MHD_Connection* c, Request& r, const UploadStorage::Entry& e, const std::string& file,
                  const char* type);
    int servePage(MHD_Connection* c, Request& r, const UploadStorage::Entry& e);
    int createBegin(MHD_Connection* c, Request& r);
    int patchBegin(MHD_Connection* c, Request& r, UploadStorage::Entry& e);
    void takeBody(Request& r, const char* data, std::size_t size);
    int writeEnd(MHD_Connection* c, Request& r);
    void takeOver(UploadStorage::Entry& e, std::int64_t offset);
    void finished(Request& r);
    void completed(UploadStorage::Entry& e);
    void takePosters();

    friend struct UploadServerGlue;  // libmicrohttpd's callbacks

    Options options_;
    UploadStorage storage_;
    std::string avatar_;
    MHD_Daemon* daemon_ = nullptr;
    std::uint16_t port_ = 0;
    int wake_ = -1;  // an eventfd: stop, held answers to let go, posters made
    std::shared_ptr<fnd::Thread> thread_;
    std::atomic<bool> hold_{false};
    // The polling thread's own.
    std::uint64_t serial_ = 0;
    std::map<std::uint64_t, Request*> writers_;
    std::set<Connection*> connections_;
    std::map<std::string, unsigned> perAddress_;
    // Sockets of connections libmicrohttpd has ended while their peer still sends: read and
    // dropped for a moment, so the peer reads its answer instead of a reset.
    struct Lingering {
        int fd;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<Lingering> lingering_;
    // When connections were last asked whether their peer has gone (not on every wake: a
    // running upload wakes the loop for each piece it sends).
    std::chrono::steady_clock::time_point peersCheckedAt_{}, expiredAt_{};
    std::vector<MHD_Connection*> held_;
    // Bodies checked against their checksum beside the receiving; answers waiting for it.
    std::unique_ptr<BodyHasher> hasher_;  // ended first: it wakes the loop
    std::vector<std::pair<MHD_Connection*, Request*>> hashing_;
    // Posters are made on a thread of their own (decoding costs); the results come back here.
    struct PosterJob {
        std::string id, clip, poster;
        int width = 0, height = 0;
        bool made = false;
    };
    std::shared_ptr<fnd::Thread> posterThread_;
    std::mutex posterMutex_;
    std::deque<PosterJob> posterQueue_, postersDone_;
    std::condition_variable_any posterWake_;
};

}  // namespace server
