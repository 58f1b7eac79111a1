// The embedded upload server's stored state under sequences of requests, disk faults and
// restarts over one folder: every answer is HTTP, a restart never crashes, and what the server
// then says it holds is what it acknowledged: a finished upload serves exactly its bytes, an
// unfinished one resumes at or before what was acknowledged, never past it.
#include "fuzz/FuzzSupport.h"
#include "programs/server/UploadServer.h"
#include "tests/server/FaultDisk.h"
#include "tests/server/RawHttp.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sdktest::RawHttp;

constexpr const char* kTus = "Tus-Resumable: 1.0.0\r\n";

void check(bool ok) {
    if (!ok) std::abort();
}

// The input read as a program, a byte at a time; zeros once it is used up.
struct Program {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    bool more() const { return at < size; }
    unsigned next() { return at < size ? data[at++] : 0; }
};

struct Upload {
    std::string path;       // /files/<secret>
    std::string share;      // its public id, which names its files
    std::string bytes;      // what the client means to send
    std::int64_t acked = 0; // the server's last word on its offset
    std::int64_t sent = 0;  // the most the client has sent from the start without a gap
};

class Session {
public:
    explicit Session(std::string dir) : dir_(std::move(dir)), disk_(std::make_shared<sdktest::FaultDisk>(dir_)) {}

    void start() {
        server::UploadServer::Options o;
        o.directory = dir_;
        o.limits.maxUploadLength = 4096;
        o.limits.maxTotalBytes = 1 << 16;
        o.limits.maxMetadataBytes = 256;
        o.idleTimeoutSeconds = 2;
        o.commitBytes = 16;
        o.disk = disk_;
        server_ = server::UploadServer::start(o);
        check(server_ != nullptr);
    }
    void restart() {
        server_.reset();
        start();
        // Only what was acknowledged can be there; a finished one is there whole.
        for (auto& u : uploads_) {
            std::string head;
            const int st = ask("HEAD " + u.path + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head);
            if (st == 404) continue;  // set aside as damaged, or removed
            check(st == 200);
            const std::string offset = RawHttp::header(head, "Upload-Offset");
            check(!offset.empty());
            const std::int64_t at = std::stoll(offset);
            check(at >= 0 && at <= u.sent);
            u.acked = at;
            u.sent = at;
            if (at == static_cast<std::int64_t>(u.bytes.size())) {
                RawHttp c(server_->port(), 2);
                c.send("GET " + u.path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                const std::string got = c.readAll();
                check(RawHttp::status(got) == 200);
                check(got.substr(got.find("\r\n\r\n") + 4) == u.bytes);
            }
        }
    }

    void step(Program& p) {
        const unsigned op = p.next() % 8;
        Upload* u = uploads_.empty() ? nullptr : &uploads_[p.next() % uploads_.size()];
        switch (op) {
            case 0: {  // create
                const std::size_t length = p.next() * 16 % 5000;
                const std::string md = p.next() % 2 ? "Upload-Metadata: title " + std::string(p.next() * 4, 'Q') + "\r\n" : "";
                std::string head;
                const int st = ask("POST /files/ HTTP/1.1\r\nHost: x\r\n" + std::string(kTus) + "Upload-Length: " +
                                   std::to_string(length) + "\r\n" + md + "\r\n", &head);
                check(st == 201 || st == 413 || st == 429 || st == 500 || st == 503 || st == 507);
                if (st == 201) {
                    const std::string loc = RawHttp::header(head, "Location"), page = RawHttp::header(head, "Hovrex-Page-URL");
                    check(loc.starts_with(server_->uploadsURL()));
                    Upload n;
                    n.path = loc.substr(server_->baseURL().size());
                    n.share = page.substr(page.find_last_of('/') + 1);
                    for (std::size_t i = 0; i < length; ++i) n.bytes += static_cast<char>('a' + (i * 7 + length) % 26);
                    uploads_.push_back(std::move(n));
                }
                break;
            }
            case 1: case 2: {  // a PATCH, whole or cut off mid-body
                if (!u) break;
                const std::int64_t from = p.next() % 4 == 0 ? u->acked + 1 : u->acked;
                const std::size_t n = p.next() * 8;
                if (from > static_cast<std::int64_t>(u->bytes.size())) break;
                const std::string body = u->bytes.substr(static_cast<std::size_t>(from), n);
                const bool cut = op == 2 && !body.empty();
                std::string request = "PATCH " + u->path + " HTTP/1.1\r\nHost: x\r\n" + kTus +
                                      "Content-Type: application/offset+octet-stream\r\nUpload-Offset: " +
                                      std::to_string(from) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
                RawHttp c(server_->port(), 2);
                const std::size_t gone = cut ? body.size() / 2 : body.size();
                c.send(request + body.substr(0, gone));
                if (from <= u->sent) u->sent = std::max(u->sent, from + static_cast<std::int64_t>(gone));
                if (cut) break;  // the connection goes; the server keeps what it committed
                const std::string head = c.readHead();
                const int st = RawHttp::status(head);
                check(st != 0);
                const std::string offset = RawHttp::header(head, "Upload-Offset");
                if (st == 204) check(offset == std::to_string(from + static_cast<std::int64_t>(body.size())));
                if (!offset.empty() && (st == 204 || st == 409 || st == 500)) u->acked = std::stoll(offset);
                break;
            }
            case 3: {  // where does it stand
                if (!u) break;
                std::string head;
                const int st = ask("HEAD " + u->path + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n", &head);
                check(st == 200 || st == 404);
                if (st == 200) u->acked = std::stoll(RawHttp::header(head, "Upload-Offset"));
                break;
            }
            case 4: {  // a range of a finished one
                if (!u) break;
                const std::string range = "Range: bytes=" + std::to_string(p.next()) + "-" + std::to_string(p.next() * 4) + "\r\n";
                const int st = ask("GET " + u->path + " HTTP/1.1\r\nHost: x\r\n" + range + "\r\n");
                check(st == 200 || st == 206 || st == 404 || st == 416);
                break;
            }
            case 5: {  // termination
                if (!u) break;
                const int st = ask("DELETE " + u->path + " HTTP/1.1\r\nHost: x\r\n" + kTus + "\r\n");
                check(st == 204 || st == 404 || st == 500 || st == 503);
                if (st == 204) uploads_.erase(uploads_.begin() + (u - uploads_.data()));
                break;
            }
            case 6: {  // the disk changes under it
                const unsigned f = p.next();
                disk_->readOnly = f & 1;
                disk_->refuseUnlink = f & 2;
                disk_->quota = f & 4 ? disk_->used() + p.next() * 8 : -1;
                break;
            }
            case 7: {  // a crash and a restart, sometimes with a file damaged meanwhile
                server_.reset();
                if (u && p.next() % 3 == 0) {
                    std::error_code ec;
                    const std::string bin = dir_ + "/" + u->share + ".bin";
                    const auto size = fs::file_size(bin, ec);
                    if (!ec && size > 0) fs::resize_file(bin, size / 2, ec);
                    u->sent = std::min<std::int64_t>(u->sent, static_cast<std::int64_t>(size / 2));
                }
                restart();
                break;
            }
        }
    }

private:
    int ask(const std::string& request, std::string* head = nullptr) { return RawHttp::ask(server_->port(), request, head); }

    std::string dir_;
    std::shared_ptr<sdktest::FaultDisk> disk_;
    std::unique_ptr<server::UploadServer> server_;
    std::vector<Upload> uploads_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = fuzz::scratchDir() + "/server";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    Session s(dir);
    s.start();
    Program p{data, std::min<std::size_t>(size, 96)};
    while (p.more()) s.step(p);
    s.restart();
    return 0;
}
