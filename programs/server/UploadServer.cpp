#include "programs/server/UploadServer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "programs/server/AvatarImage.h"
#include "programs/server/ByteRange.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/upload/TusWire.h"

#include <curl/curl.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

namespace sdk {

namespace {

constexpr const char* kFiles = "/files/";
constexpr const char* kPages = "/v/";
using Clock = std::chrono::steady_clock;

std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
}

bool hasHeader(MHD_Connection* c, const char* name) {
    return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name) != nullptr;
}

std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string httpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// If-None-Match: a list of entity tags (weak ones compare by their value) or "*".
bool tagMatches(const std::string& list, const std::string& tag) {
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(from, comma - from);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (item.starts_with("W/")) item.erase(0, 2);
        if (item == "*" || item == tag) return true;
        from = comma + 1;
    }
    return false;
}

// The socket of a connection, shut so that libmicrohttpd sees it end on its next turn.
void shut(MHD_Connection* c) {
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
        ::shutdown(info->connect_fd, SHUT_RDWR);
}

// Whether the peer has ended its side and nothing it sent is left unread: a request head or
// body still due will never come. libmicrohttpd keeps such a connection open (CLOSE-WAIT) until
// its idle time-out, where it would count against the address's cap all that time.
bool peerEnded(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return false;
    pollfd p{info->connect_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP))) return false;
    char b;
    return ::recv(info->connect_fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The port a folder was last served on.
std::string portFile(const std::string& dir) { return dir + "/port"; }

std::optional<std::uint16_t> keptPort(const std::string& dir) {
    std::string text;
    if (!AtomicFile::read(portFile(dir), text, nullptr, 64)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const auto n = TusWire::parseCount(text);
    if (!n || *n == 0 || *n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

// A loopback listening socket on `port` (0: any); -1 with errno on failure.
int listenOn(std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        errno = saved;
        return -1;
    }
    bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

struct UploadServer::Request {
    std::uint64_t serial = 0;
    MHD_Connection* connection = nullptr;
    bool started = false;
    bool answered = false;
    bool superseded = false;  // another request took its upload over: it is ended
    // A PATCH that is writing: its upload, where it began and how much has come.
    std::string id;
    std::int64_t from = 0, received = 0;
    int failStatus = 0;  // set when the body cannot be taken; answered at its end
    // A completing answer held back (holdCompletions): its status and offset.
    std::optional<std::pair<unsigned, std::int64_t>> held;
};

struct UploadServer::Connection {
    MHD_Connection* connection = nullptr;
    Clock::time_point since;
    bool waiting = true;  // for a request's head
    bool shut = false;
    UploadServer::Request* request = nullptr;  // the request being received, if any
};

struct UploadServerGlue {
    static UploadServer::Connection* connectionOf(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<UploadServer::Connection*>(info->socket_context) : nullptr;
    }
    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char*, const char* data, std::size_t* size, void** state) {
        auto* self = static_cast<UploadServer*>(cls);
        auto* r = static_cast<UploadServer::Request*>(*state);
        if (!r) {
            // Headers only so far. A PATCH is judged now, so a refusal goes out before its body.
            *state = r = new UploadServer::Request;
            if (auto* k = connectionOf(c)) {
                k->waiting = false;
                k->request = r;
            }
            r->serial = ++self->serial_;
            r->connection = c;
            const std::string m = method ? method : "", u = url ? url : "";
            if (m != "PATCH" || !u.starts_with(kFiles)) return MHD_YES;
            r->started = true;
            return self->patchBegin(c, *r, u.substr(std::strlen(kFiles))) ? MHD_YES : MHD_NO;
        }
        return self->handle(c, *r, method ? method : "", url ? url : "", data, size) ? MHD_YES : MHD_NO;
    }
    static void onCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        if (auto* k = connectionOf(c)) {
            k->waiting = true;  // for the next request on this connection
            k->since = Clock::now();
            k->request = nullptr;
        }
        auto* r = static_cast<UploadServer::Request*>(*state);
        if (!r) return;
        static_cast<UploadServer*>(cls)->finished(*r);
        delete r;
        *state = nullptr;
    }
    static void onConnection(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<UploadServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* k = new UploadServer::Connection{c, Clock::now()};
            *socketContext = k;
            self->connections_.insert(k);
        } else if (auto* k = static_cast<UploadServer::Connection*>(*socketContext)) {
            self->connections_.erase(k);
            delete k;
            *socketContext = nullptr;
        }
    }
};

namespace {

bool send(MHD_Connection* c, unsigned status, MHD_Response* resp, const char* cache = "no-store") {
    MHD_add_response_header(resp, "Tus-Resumable", TusWire::kVersion);
    MHD_add_response_header(resp, "Cache-Control", cache);
    MHD_add_response_header(resp, "X-Content-Type-Options", "nosniff");
    const MHD_Result ok = MHD_queue_response(c, status, resp);
    MHD_destroy_response(resp);
    return ok == MHD_YES;
}

bool sendText(MHD_Connection* c, unsigned status, const std::string& body = {},
              const char* type = "text/plain; charset=utf-8") {
    MHD_Response* resp = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                         MHD_RESPMEM_MUST_COPY);
    if (!body.empty()) MHD_add_response_header(resp, "Content-Type", type);
    return send(c, status, resp);
}

bool sendOffset(MHD_Connection* c, unsigned status, std::int64_t offset) {
    MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(resp, "Upload-Offset", std::to_string(offset).c_str());
    return send(c, status, resp);
}

bool sendReadOnly(MHD_Connection* c) {
    return sendText(c, MHD_HTTP_SERVICE_UNAVAILABLE, "the server's storage is read-only; it takes no uploads\n");
}

}  // namespace

UploadServer::UploadServer(const Options& options)
    : options_(options), storage_(options.directory, options.limits, options.disk), avatar_(AvatarImage::png(80)) {}

std::unique_ptr<UploadServer> UploadServer::start(const Options& options, std::string* error) {
    std::unique_ptr<UploadServer> s(new UploadServer(options));
    if (!s->storage_.ready()) {
        if (error) *error = "cannot make the upload folder " + options.directory;
        return nullptr;
    }
    // Our own listening socket, so the port is known before the first request can ask for it.
    std::uint16_t wanted = options.port;
    const auto kept = options.port == 0 ? keptPort(options.directory) : std::nullopt;
    int fd = -1;
    if (kept) {
        fd = listenOn(*kept, s->port_);
        if (fd < 0)
            fnd::Log::write("upload server: port " + std::to_string(*kept) + " of " + options.directory +
                            " is taken (" + std::strerror(errno) + "); using another, so earlier upload URLs do not resume");
    }
    if (fd < 0) fd = listenOn(wanted, s->port_);
    if (fd < 0) {
        if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(wanted) + ": " + std::strerror(errno);
        return nullptr;
    }
    if (kept != s->port_ && !s->storage_.readOnly()) AtomicFile::write(portFile(options.directory), std::to_string(s->port_) + "\n");
    s->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->wake_ >= 0)
        s->daemon_ = MHD_start_daemon(
            MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
            &UploadServerGlue::onRequest, s.get(),
            MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_NOTIFY_COMPLETED, &UploadServerGlue::onCompleted, s.get(),
            MHD_OPTION_NOTIFY_CONNECTION, &UploadServerGlue::onConnection, s.get(),
            MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
            MHD_OPTION_CONNECTION_LIMIT, 128u,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, std::max(1u, options.connectionsPerAddress),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(1) << 20,
            MHD_OPTION_END);
    if (!s->daemon_) {
        if (error) *error = "the HTTP server did not start on 127.0.0.1:" + std::to_string(s->port_);
        ::close(fd);
        return nullptr;
    }
    UploadServer* self = s.get();
    s->thread_ = fnd::Thread::create([self](fnd::Thread& t) { self->run(t); });
    s->thread_->start();
    return s;
}

UploadServer::~UploadServer() {
    if (thread_) {
        thread_->cancel();
        wake();
        thread_->join();
    }
    if (daemon_) MHD_stop_daemon(daemon_);
    if (wake_ >= 0) ::close(wake_);
}

void UploadServer::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void UploadServer::holdCompletions(bool hold) {
    hold_ = hold;
    if (!hold) wake();
}

void UploadServer::run(fnd::Thread& thread) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    const int events = info ? info->epoll_fd : -1;
    // Often enough for the header deadline to be kept within a fraction of a second.
    const int sweepMs = static_cast<int>(std::clamp(options_.headerSeconds * 250, 10.0, 250.0));
    auto release = [&] {
        for (MHD_Connection* c : held_) MHD_resume_connection(c);
        held_.clear();
    };
    while (!thread.isCancelled()) {
        if (!hold_ && !held_.empty()) release();
        MHD_UNSIGNED_LONG_LONG due = 0;
        int wait = sweepMs;
        if (MHD_get_timeout(daemon_, &due) == MHD_YES) wait = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, wait));
        pollfd p[2] = {{events, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, wait);
        if (p[1].revents & POLLIN) {
            std::uint64_t n = 0;
            [[maybe_unused]] const ssize_t got = ::read(wake_, &n, sizeof n);
        }
        MHD_run(daemon_);
        sweep();
    }
    release();
    MHD_run(daemon_);
}

void UploadServer::sweep() {
    const auto now = Clock::now();
    const auto limit = std::chrono::duration<double>(options_.headerSeconds);
    const bool askPeers = now - peersCheckedAt_ >= std::chrono::milliseconds(10);
    if (askPeers) peersCheckedAt_ = now;
    for (Connection* k : connections_) {
        if (k->shut) continue;
        const bool late = k->waiting && now - k->since >= limit;
        // A head or body still due from a peer that has ended its side will never come.
        const bool abandoned =
            askPeers && (k->waiting || (k->request && !k->request->answered)) && peerEnded(k->connection);
        if (!late && !abandoned) continue;
        k->shut = true;
        shut(k->connection);
    }
}

std::string UploadServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

int UploadServer::handle(MHD_Connection* c, Request& r, const std::string& method, const std::string& url,
                         const char* data, std::size_t* size) {
    if (r.superseded) return 0;  // its upload went to a newer request: the connection ends
    if (r.held && *size == 0) {
        if (hold_) {  // woken by something else: back to waiting
            MHD_suspend_connection(c);
            held_.push_back(c);
            return 1;
        }
        const auto [status, offset] = *r.held;
        r.held.reset();
        return sendOffset(c, status, offset);
    }
    if (!r.started) {
        r.started = true;
        if (*size == 0) {
            r.answered = true;
            return answer(c, r, method, url);
        }
    }
    if (*size > 0) {
        // A body: a PATCH being written, or one nobody asked for (dropped).
        UploadStorage::Entry* e = r.id.empty() ? nullptr : storage_.find(r.id);
        if (e && e->writer == r.serial && r.failStatus == 0) {
            if (static_cast<std::int64_t>(*size) > e->length - r.from - r.received) {
                r.failStatus = MHD_HTTP_CONTENT_TOO_LARGE;
            } else if (!storage_.write(*e, r.from + r.received, data, *size)) {
                // Full or failing: keep what was written, and give the rest of the file back now.
                r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
                fnd::Log::write(std::string("upload server: writing ") + r.id + " failed: " + std::strerror(errno));
            } else {
                r.received += static_cast<std::int64_t>(*size);
                // A crash loses at most the bytes since the last commit.
                if (r.from + r.received - e->offset >= options_.commitBytes && !storage_.commit(*e, r.from + r.received))
                    r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
            }
            if (r.failStatus) {
                storage_.commit(*e, r.from + r.received);
                storage_.close(*e);
                writers_.erase(r.serial);
            }
        } else if (!r.id.empty() && r.failStatus == 0) {
            r.failStatus = MHD_HTTP_NOT_FOUND;
        }
        *size = 0;
        return 1;
    }
    if (r.answered) return 1;
    r.answered = true;
    if (r.id.empty()) return answer(c, r, method, url);
    return patchEnd(c, r);
}

int UploadServer::patchEnd(MHD_Connection* c, Request& r) {
    // The PATCH body is complete.
    UploadStorage::Entry* e = storage_.find(r.id);
    if (!e) {
        r.id.clear();
        return sendText(c, MHD_HTTP_NOT_FOUND);
    }
    if (e->writer == r.serial) {
        if (!storage_.commit(*e, r.from + r.received) && r.failStatus == 0) r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
        storage_.close(*e);
        writers_.erase(r.serial);
    }
    r.id.clear();
    const unsigned status = r.failStatus ? r.failStatus : MHD_HTTP_NO_CONTENT;
    if (hold_ && status == MHD_HTTP_NO_CONTENT && e->complete()) {
        r.held = {status, e->offset};
        MHD_suspend_connection(c);
        held_.push_back(c);
        return 1;
    }
    return sendOffset(c, status, e->offset);
}

void UploadServer::takeOver(UploadStorage::Entry& e) {
    if (!e.writer) return;
    // The stalled writer keeps what it wrote and is ended; the upload is free again.
    if (auto it = writers_.find(e.writer); it != writers_.end()) {
        Request& old = *it->second;
        storage_.commit(e, old.from + old.received);
        old.superseded = true;
        old.id.clear();
        shut(old.connection);
        writers_.erase(it);
    }
    storage_.close(e);
}

int UploadServer::patchBegin(MHD_Connection* c, Request& r, const std::string& id) {
    auto refuse = [&](unsigned status) {
        r.answered = true;
        return sendText(c, status);
    };
    if (header(c, "Tus-Resumable") != TusWire::kVersion) return refuse(MHD_HTTP_PRECONDITION_FAILED);
    UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
    if (!e) return refuse(MHD_HTTP_NOT_FOUND);
    if (storage_.readOnly()) {
        r.answered = true;
        return sendReadOnly(c);
    }
    // The media type's parameters are allowed; the type itself is not negotiable.
    std::string type = header(c, "Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (type != TusWire::kPatchType) return refuse(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
    const auto offset = TusWire::parseCount(header(c, "Upload-Offset"));
    if (!offset) return refuse(MHD_HTTP_BAD_REQUEST);
    takeOver(*e);
    if (*offset != e->offset) {
        r.answered = true;
        return sendOffset(c, MHD_HTTP_CONFLICT, e->offset);
    }
    if (hasHeader(c, "Content-Length")) {
        const auto n = TusWire::parseCount(header(c, "Content-Length"));
        if (!n) return refuse(MHD_HTTP_BAD_REQUEST);
        if (*n > e->length - e->offset) return refuse(MHD_HTTP_CONTENT_TOO_LARGE);
    }
    e->writer = r.serial;
    writers_[r.serial] = &r;
    r.id = id;
    r.from = e->offset;
    return 1;
}

void UploadServer::finished(Request& r) {
    // A PATCH cut off mid-body keeps what arrived, so the client resumes from there.
    if (r.id.empty()) return;
    if (UploadStorage::Entry* e = storage_.find(r.id); e && e->writer == r.serial) {
        storage_.commit(*e, r.from + r.received);
        storage_.close(*e);
    }
    writers_.erase(r.serial);
    r.id.clear();
}

int UploadServer::serveFile(MHD_Connection* c, const UploadStorage::Entry& e) {
    const int fd = ::open(storage_.dataPath(e.id).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < e.length) {
        if (fd >= 0) ::close(fd);
        return sendText(c, MHD_HTTP_NOT_FOUND);
    }
    // A finished upload never changes, so its id and length are a strong validator.
    const std::string tag = "\"" + e.id + "-" + std::to_string(e.length) + "\"";
    const std::string modified = httpDate(st.st_mtime);
    auto finish = [&](MHD_Response* resp, unsigned status) {
        MHD_add_response_header(resp, "Accept-Ranges", "bytes");
        MHD_add_response_header(resp, "ETag", tag.c_str());
        MHD_add_response_header(resp, "Last-Modified", modified.c_str());
        MHD_add_response_header(resp, "Content-Type", "video/mp4");
        return send(c, status, resp, "no-cache");
    };
    auto notModified = [&] {
        if (hasHeader(c, "If-None-Match")) return tagMatches(header(c, "If-None-Match"), tag);
        if (!hasHeader(c, "If-Modified-Since")) return false;
        const std::time_t since = curl_getdate(header(c, "If-Modified-Since").c_str(), nullptr);
        return since >= 0 && st.st_mtime <= since;
    };
    if (notModified()) {
        ::close(fd);
        return finish(MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT), MHD_HTTP_NOT_MODIFIED);
    }
    ByteRange range;
    if (hasHeader(c, "Range")) {
        // If-Range: the range only while the client's copy is this one.
        const std::string ifRange = header(c, "If-Range");
        if (ifRange.empty() || ifRange == tag || ifRange == modified) range = ByteRange::parse(header(c, "Range"), e.length);
    }
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        ::close(fd);
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Content-Range", ("bytes */" + std::to_string(e.length)).c_str());
        return finish(resp, MHD_HTTP_RANGE_NOT_SATISFIABLE);
    }
    if (range.kind == ByteRange::Kind::Part) {
        MHD_Response* resp = MHD_create_response_from_fd_at_offset64(
            static_cast<std::uint64_t>(range.last - range.first + 1), fd, static_cast<std::uint64_t>(range.first));
        MHD_add_response_header(resp, "Content-Range", ("bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                                        "/" + std::to_string(e.length)).c_str());
        return finish(resp, MHD_HTTP_PARTIAL_CONTENT);
    }
    return finish(MHD_create_response_from_fd(static_cast<std::uint64_t>(e.length), fd), MHD_HTTP_OK);
}

int UploadServer::answer(MHD_Connection* c, Request&, const std::string& method, const std::string& url) {
    if (method == "GET" && url == "/avatar@2x.png") {
        MHD_Response* resp = MHD_create_response_from_buffer(avatar_.size(), avatar_.data(), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Content-Type", "image/png");
        return send(c, MHD_HTTP_OK, resp);
    }
    if (method == "GET" && url.starts_with(kPages)) {
        const std::string id = url.substr(std::strlen(kPages));
        UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
        if (!e || !e->complete()) return sendText(c, MHD_HTTP_NOT_FOUND, "no such clip\n");
        const auto t = e->metadata.find("title");
        const std::string title = escapeHtml(t == e->metadata.end() ? "Clip" : t->second);
        const std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
            "</title></head>\n<body style=\"background:#111;color:#eee;font-family:sans-serif\">\n<h1>" + title +
            "</h1>\n<p>by " + escapeHtml(options_.userName) + "</p>\n<video controls preload=\"metadata\" src=\"" + kFiles + id +
            "\" style=\"max-width:100%\"></video>\n</body></html>\n";
        return sendText(c, MHD_HTTP_OK, html, "text/html; charset=utf-8");
    }
    const bool files = url.starts_with(kFiles);
    if (!files) return sendText(c, MHD_HTTP_NOT_FOUND);
    const std::string id = url.substr(std::strlen(kFiles));
    if (method == "OPTIONS") {
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Tus-Version", TusWire::kVersion);
        MHD_add_response_header(resp, "Tus-Extension", "creation,termination");
        MHD_add_response_header(resp, "Tus-Max-Size", std::to_string(storage_.limits().maxUploadLength).c_str());
        return send(c, MHD_HTTP_NO_CONTENT, resp);
    }
    UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
    // The finished clip, as a browser or a cache asks for it; a tus HEAD says Tus-Resumable.
    if ((method == "GET" || (method == "HEAD" && !hasHeader(c, "Tus-Resumable"))) && !id.empty()) {
        if (!e || !e->complete()) return sendText(c, MHD_HTTP_NOT_FOUND);
        return serveFile(c, *e);
    }
    if (header(c, "Tus-Resumable") != TusWire::kVersion) {
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Tus-Version", TusWire::kVersion);
        return send(c, MHD_HTTP_PRECONDITION_FAILED, resp);
    }
    if (method == "POST" && id.empty()) {
        if (!hasHeader(c, "Upload-Length")) return sendText(c, MHD_HTTP_BAD_REQUEST, "Upload-Length is required\n");
        const auto length = TusWire::parseCount(header(c, "Upload-Length"));
        if (!length) return sendText(c, MHD_HTTP_BAD_REQUEST, "Upload-Length is not a byte count\n");
        const std::string md = header(c, "Upload-Metadata");
        // Base64 and the keys take about a third more than the values they carry.
        if (static_cast<std::int64_t>(md.size()) > 2 * storage_.limits().maxMetadataBytes + 1024)
            return sendText(c, MHD_HTTP_CONTENT_TOO_LARGE, "Upload-Metadata is too long\n");
        auto metadata = TusWire::decodeMetadata(md);
        if (!metadata) return sendText(c, MHD_HTTP_BAD_REQUEST, "Upload-Metadata is malformed\n");
        UploadStorage::CreateError why;
        e = storage_.create(*length, std::move(*metadata), why);
        if (!e) {
            switch (why) {
                case UploadStorage::CreateError::ReadOnly: return sendReadOnly(c);
                case UploadStorage::CreateError::Disk: return sendText(c, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload could not be stored\n");
                case UploadStorage::CreateError::Full: return sendText(c, MHD_HTTP_CONTENT_TOO_LARGE, "the server is full\n");
                case UploadStorage::CreateError::MetadataTooLong: return sendText(c, MHD_HTTP_CONTENT_TOO_LARGE, "Upload-Metadata is too long\n");
                default: return sendText(c, MHD_HTTP_CONTENT_TOO_LARGE, "too long\n");
            }
        }
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Location", (uploadsURL() + e->id).c_str());
        MHD_add_response_header(resp, "Hovrex-Page-URL", (baseURL() + kPages + e->id).c_str());
        return send(c, MHD_HTTP_CREATED, resp);
    }
    if (method == "HEAD") {
        if (!e) return sendText(c, MHD_HTTP_NOT_FOUND);
        // A client that asks where its upload stands is resuming it: a stalled writer yields.
        takeOver(*e);
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Upload-Offset", std::to_string(e->offset).c_str());
        MHD_add_response_header(resp, "Upload-Length", std::to_string(e->length).c_str());
        return send(c, MHD_HTTP_OK, resp);
    }
    if (method == "DELETE") {
        if (!e) return sendText(c, MHD_HTTP_NOT_FOUND);
        if (storage_.readOnly()) return sendReadOnly(c);
        takeOver(*e);
        if (!storage_.remove(id)) return sendText(c, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload's files could not be removed\n");
        return sendText(c, MHD_HTTP_NO_CONTENT);
    }
    return sendText(c, MHD_HTTP_METHOD_NOT_ALLOWED);
}

}  // namespace sdk
