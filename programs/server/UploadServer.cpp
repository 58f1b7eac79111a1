/*
 * Serves resumable tus uploads on a loopback port, and the finished clips with their pages,
 * posters and an avatar. One thread turns libmicrohttpd in run(), and the requests, connections
 * and storage are worked on there; a hasher and a poster thread do the slow work and report back
 * through wake(). A request passes begin() with its head, handle() for each piece of body and for
 * its end, and finished() when it is over. A write holds its upload through the entry's writer
 * number and writers_, which must change together.
 */
#include "programs/server/UploadServer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "programs/server/AvatarImage.h"
#include "programs/server/ByteRange.h"
#include "programs/server/ClipPoster.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/upload/TusChecksum.h"
#include "sdk/upload/TusWire.h"

#include <curl/curl.h>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>

namespace server {

using namespace sdk;

namespace {

constexpr const char* kFiles = "/files/";
constexpr const char* kPages = "/v/";
constexpr const char* kMedia = "/media/";
// The tus checksum extension defines this status itself, so libmicrohttpd has no name for it.
constexpr unsigned kChecksumMismatch = 460;
using Clock = std::chrono::steady_clock;

// A missing header and an empty one both come back as "", so callers that must tell them apart ask
// hasHeader first.
std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
}

bool hasHeader(MHD_Connection* c, const char* name) {
    return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name) != nullptr;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can be.
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string trim(std::string s) {
    // On a string of blanks alone the first search finds nothing and erases everything; the second
    // then yields npos + 1, which is 0, and erasing from 0 is harmless on the empty string.
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
}

// A media type without its parameters, in lower case (types are case-insensitive).
std::string mediaType(const std::string& value) { return lower(trim(value.substr(0, value.find(';')))); }

// Works for element text and for quoted attribute values alike, as both kinds of quote are
// replaced. Each input character is looked at once, so the ampersands it writes are not escaped
// again.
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

// The date form HTTP headers use, in GMT whatever the machine's time zone: 0 gives "Thu, 01 Jan
// 1970 00:00:00 GMT".
std::string httpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// If-None-Match / If-Match: a list of entity tags or "*". Weak tags compare by value only where
// `weakToo` (If-None-Match); If-Match compares strongly.
bool tagMatches(const std::string& list, const std::string& tag, bool weakToo) {
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        // The last item has no comma after it. Taking the list's end instead makes the next start
        // size + 1, which ends the loop; an empty list gives one empty item, which matches
        // nothing.
        if (comma == std::string::npos) comma = list.size();
        std::string item = trim(list.substr(from, comma - from));
        if (item.starts_with("W/")) {
            // Under strong comparison a weak tag can match nothing, so it is emptied and the test
            // below passes over it.
            if (!weakToo) item.clear();
            else item.erase(0, 2);
        }
        if (item == "*" || (!item.empty() && item == tag)) return true;
        from = comma + 1;
    }
    return false;
}

// Compares without leaking, through its time, how much of the secret a guess got right.
bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // XOR is zero only where two bytes agree, and OR keeps every difference found, so the loop
    // runs to the end wherever the first wrong byte stands.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

int fdOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

// The socket of a connection, shut so that libmicrohttpd sees it end on its next turn.
void shut(MHD_Connection* c) {
    // The socket is shut but not closed: the descriptor belongs to libmicrohttpd, and closing it
    // here could let its number be reused while libmicrohttpd still holds it.
    if (const int fd = fdOf(c); fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Whether the peer has ended its side and nothing it sent is left unread: a request head or
// body still due will never come. libmicrohttpd keeps such a connection open (CLOSE-WAIT) until
// its idle time-out, where it would count against the address's cap all that time.
bool peerEnded(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    // The zero time-out makes this a question and not a wait. POLLRDHUP alone is not enough,
    // because bytes sent before the end may still lie unread.
    if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP))) return false;
    char b;
    // Peeking leaves any byte in place for libmicrohttpd to read. A result of 0 means end of
    // stream with nothing before it; 1 means data is still there, and -1 that the socket has
    // nothing to say yet.
    return ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The text carries no port, so all connections from one host share one key in perAddress_ and in
// the storage's usage count. Connections whose address cannot be told share "?".
std::string addressOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "?";
    char text[INET6_ADDRSTRLEN] = "?";
    if (info->client_addr->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
    else if (info->client_addr->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text, sizeof text);
    return text;
}

// The port a folder was first served on.
std::string portFile(const std::string& dir) { return dir + "/port"; }

std::optional<std::uint16_t> keptPort(const std::string& dir) {
    std::string text;
    if (!AtomicFile::read(portFile(dir), text, nullptr, 64)) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const auto n = TusWire::parseCount(text);
    // Port 0 would mean any port and 70000 fits no port, so both count as nothing kept, just like
    // a missing file. start() then picks a new port and records it.
    if (!n || *n == 0 || *n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

// A loopback listening socket on `port` (0: any); -1 with errno on failure.
int listenOn(std::uint16_t port, std::uint16_t& bound) {
    // SO_REUSEADDR below lets a restarted server bind its old port while connections of the last
    // run are still in TIME_WAIT.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // close may overwrite errno, and the callers print it to say why the port could not be
        // had, so it is put back afterwards.
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        errno = saved;
        return -1;
    }
    // getsockname has filled addr with the port really bound, which is how a request for port 0
    // learns its number. On failure bound is left as it was.
    bound = ntohs(addr.sin_port);
    return fd;
}

// A free port in the stable range, tried in a random order; -1 when none could be had.
int listenStable(std::uint16_t& bound) {
    const auto [low, high] = UploadServer::stablePortRange();
    // A port that is taken costs one try. After 64 failures errno still holds the last reason from
    // listenOn, and start() reports it.
    for (int tries = 0; tries < 64; ++tries) {
        std::uint32_t r = 0;
        if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<std::uint32_t>(std::rand());
        // Both ends are included. With 10000 to 32767 the span is 22768, so a remainder of 0 gives
        // 10000 and one of 22767 gives 32767.
        const auto port = static_cast<std::uint16_t>(low + r % (high - low + 1u));
        const int fd = listenOn(port, bound);
        if (fd >= 0) return fd;
    }
    return -1;
}

// The text for the end of a refusal's one line.
std::string line(std::string why) {
    if (why.empty() || why.back() != '\n') why += '\n';
    return why;
}

}  // namespace

std::pair<std::uint16_t, std::uint16_t> UploadServer::stablePortRange() {
    // Above the registered services most often run locally, below the ephemeral range.
    unsigned low = 32768;
    if (std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range"); in) in >> low;
    // The clamp leaves at least 2000 ports to choose from. An ephemeral range from 32768 gives
    // 10000 to 32767; one from 1024 is raised to 12000 and gives 10000 to 11999.
    const unsigned high = std::clamp(low, 12000u, 65535u) - 1;
    return {static_cast<std::uint16_t>(std::min(10000u, high - 1000)), static_cast<std::uint16_t>(high)};
}

// One HTTP request's state, made at libmicrohttpd's first call for it and deleted in onCompleted.
// writers_ and hashing_ hold plain pointers to it, so it must leave them before it is deleted.
struct UploadServer::Request {
    // While this request holds an upload, the entry's writer field carries this number. Comparing
    // the two shows whether the upload is still this request's; takeOver reads 0 there as no
    // writer.
    std::uint64_t serial = 0;
    MHD_Connection* connection = nullptr;
    std::string method, url;
    std::string origin;       // an allowed Origin, echoed in the answer's CORS headers
    bool begun = false;
    bool answered = false;
    bool superseded = false;  // another request took its upload over: it is ended
    bool closeAfter = false;  // the connection ends after this answer
    // A write (PATCH, or a creation with its first bytes): its upload (share id), where it
    // began and how much has come.
    std::string id;
    // Set for a creation without a body too, so that writeEnd answers both kinds with 201.
    bool creating = false;
    bool writing = false;     // holds the upload: its body is stored
    std::string secret;       // a creation's upload secret, for its Location
    // Their sum is the file position of the next byte: a PATCH begun at 1000 that has stored 500
    // bytes writes next at 1500.
    std::int64_t from = 0, received = 0;
    unsigned failStatus = 0;  // set when the body cannot be taken; answered at its end
    std::string failWhy;
    std::unique_ptr<TusChecksum> checksum;  // of the body, when the client sent one to compare
    // Being set also marks the body as all or nothing: none of it is committed before the digest
    // has matched.
    std::shared_ptr<BodyHasher::Job> hashing;  // its running digest (the checksum moves in)
    bool waitingForHash = false;  // the body is in; its digest is not yet
    std::string expected;
    // An answer decided before the body came: given once the body is read (or dropped).
    unsigned early = 0;
    std::string earlyWhy;
    // A completing answer held back (holdCompletions): its status and offset.
    std::optional<std::pair<unsigned, std::int64_t>> held;
};

struct UploadServer::Connection {
    MHD_Connection* connection = nullptr;
    std::string address;
    // When it opened, or when its last request ended. The header deadline and the choice of the
    // oldest idle connection both count from here.
    Clock::time_point since;
    bool waiting = true;  // for a request's head
    // Set once this server has shut the socket. The connection stays listed until libmicrohttpd
    // reports it closed, and must be neither shut nor counted on again meanwhile.
    bool shut = false;
    bool over = false;    // let in past the caps: its first request is answered 503
    UploadServer::Request* request = nullptr;  // the request being received, if any
};

// The callbacks libmicrohttpd is given at start, with the server as cls. They run inside MHD_run
// on the server's thread, or inside MHD_stop_daemon once that thread has been joined, so they
// touch the server's state without a lock.
struct UploadServerGlue {
    static UploadServer::Connection* connectionOf(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<UploadServer::Connection*>(info->socket_context) : nullptr;
    }
    // libmicrohttpd calls this once with the head, once or more for each stretch of body, and at
    // last with a size of zero. The state pointer is null on the first call alone, which tells the
    // head apart. Answering MHD_NO makes it drop the connection.
    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char*, const char* data, std::size_t* size, void** state) {
        auto* self = static_cast<UploadServer*>(cls);
        auto* r = static_cast<UploadServer::Request*>(*state);
        if (!r) {
            // Headers only so far: a write is judged now, so a refusal goes out before its body.
            *state = r = new UploadServer::Request;
            if (auto* k = connectionOf(c)) {
                k->waiting = false;
                k->request = r;
                if (k->over) {
                    // The mark is used up by the first request; closeAfter then ends the
                    // connection, so a client let in past the caps gets its reason and not a
                    // silent close.
                    k->over = false;
                    r->early = MHD_HTTP_SERVICE_UNAVAILABLE;
                    r->earlyWhy = "the server has too many connections open; try again in a moment";
                    r->closeAfter = true;
                }
            }
            r->serial = ++self->serial_;
            r->connection = c;
            r->method = method ? method : "";
            r->url = url ? url : "";
            return self->begin(c, *r) ? MHD_YES : MHD_NO;
        }
        return self->handle(c, *r, data, size) ? MHD_YES : MHD_NO;
    }
    // Runs for requests that were answered and for those cut off alike. finished() has to come
    // before the delete, as it takes the request out of the tables that point at it.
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
            auto* k = new UploadServer::Connection{c, addressOf(c), Clock::now()};
            *socketContext = k;
            // admit() counts the connection even when it goes past a cap, so the closing branch
            // can lower the count without asking how it got in.
            self->admit(*k);
        } else if (auto* k = static_cast<UploadServer::Connection*>(*socketContext)) {
            // Has to come first: linger() needs the socket still open and the record still alive.
            self->linger(*k);
            self->connections_.erase(k);
            // An address leaves the map with its last connection, so the map grows no larger than
            // the connections open now.
            if (auto it = self->perAddress_.find(k->address); it != self->perAddress_.end() && --it->second == 0)
                self->perAddress_.erase(it);
            delete k;
            *socketContext = nullptr;
        }
    }
    // The path as sent: ids have no escapes, so "%00" or any other escape never names one.
    static std::size_t keepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }
};

namespace {

// A browser hides other response headers from a script of another origin, so a tus client in a
// page could not read its offset or Location without this list.
constexpr const char* kExposed =
    "Location, Upload-Offset, Upload-Length, Upload-Defer-Length, Upload-Expires, Upload-Metadata, Tus-Version, "
    "Tus-Resumable, Tus-Max-Size, Tus-Extension, Tus-Checksum-Algorithm, Hovrex-Page-URL, Retry-After";

// Takes over resp: the queue holds its own reference until the answer is sent, and the caller's is
// given up here, so no caller may touch resp afterwards. False means it could not be queued, which
// ends the connection.
bool send(MHD_Connection* c, const UploadServer::Request& r, unsigned status, MHD_Response* resp,
          const char* cache = "no-store") {
    MHD_add_response_header(resp, "Tus-Resumable", TusWire::kVersion);
    MHD_add_response_header(resp, "Cache-Control", cache);
    MHD_add_response_header(resp, "X-Content-Type-Options", "nosniff");
    if (!r.origin.empty()) {
        MHD_add_response_header(resp, "Access-Control-Allow-Origin", r.origin.c_str());
        MHD_add_response_header(resp, "Access-Control-Expose-Headers", kExposed);
        // The answer differs by origin, so a cache must not hand one origin's copy to another.
        MHD_add_response_header(resp, "Vary", "Origin");
    }
    if (r.closeAfter) MHD_add_response_header(resp, "Connection", "close");
    const MHD_Result ok = MHD_queue_response(c, status, resp);
    MHD_destroy_response(resp);
    return ok == MHD_YES;
}

MHD_Response* empty() { return MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT); }

bool sendText(MHD_Connection* c, const UploadServer::Request& r, unsigned status, const std::string& body,
              const char* type = "text/plain; charset=utf-8", const char* cache = "no-store") {
    // The bytes go out after this function has returned, when the caller's string may be gone, so
    // libmicrohttpd makes its own copy.
    MHD_Response* resp = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!body.empty()) MHD_add_response_header(resp, "Content-Type", type);
    return send(c, r, status, resp, cache);
}

// A refusal: every error answer says why in one line.
bool refuse(MHD_Connection* c, UploadServer::Request& r, unsigned status, const std::string& why,
            const std::vector<std::pair<const char*, std::string>>& headers = {}) {
    // Set first, so that handle() gives no second answer when the rest of the body and its end
    // arrive.
    r.answered = true;
    const std::string body = line(why);
    MHD_Response* resp = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(resp, "Content-Type", "text/plain; charset=utf-8");
    for (const auto& [name, value] : headers) MHD_add_response_header(resp, name, value.c_str());
    // These two statuses ask the client to come back, so they carry a delay: the caller's own
    // where one is given, such as 3600 for read-only storage, and one second otherwise.
    if (status == MHD_HTTP_SERVICE_UNAVAILABLE || status == MHD_HTTP_TOO_MANY_REQUESTS) {
        bool said = false;
        for (const auto& h : headers) said = said || std::strcmp(h.first, "Retry-After") == 0;
        if (!said) MHD_add_response_header(resp, "Retry-After", "1");
    }
    return send(c, r, status, resp);
}

std::string readOnlyWhy() { return "the server's storage is read-only; it takes no uploads"; }

}  // namespace

UploadServer::UploadServer(const Options& options)
    : options_(options),
      storage_(options.directory, options.limits, options.disk),
      avatar_(AvatarImage::png(80)),
      hasher_(std::make_unique<BodyHasher>([this] { wake(); })) {}

// Builds up in the order things depend on each other: storage, listening socket, wake descriptor,
// daemon, then the threads that use them. A failure returns null, and the destructor takes down
// what exists by then, so it must cope with a half-started server.
std::unique_ptr<UploadServer> UploadServer::start(const Options& options, std::string* error) {
    std::unique_ptr<UploadServer> s(new UploadServer(options));
    if (!s->storage_.ready()) {
        if (error) *error = "cannot make the upload folder " + options.directory;
        return nullptr;
    }
    // Our own listening socket, so the port is known before the first request can ask for it.
    const auto kept = options.port == 0 ? keptPort(options.directory) : std::nullopt;
    int fd = -1;
    // A port asked for is taken or the start fails. A port kept from an earlier run is tried first
    // but may be replaced for this run, with a loud log line, because URLs handed out before point
    // at it. A folder with neither gets a port from the stable range.
    if (options.port != 0) {
        fd = listenOn(options.port, s->port_);
        if (fd < 0) {
            if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + std::strerror(errno);
            return nullptr;
        }
    } else if (kept) {
        fd = listenOn(*kept, s->port_);
        if (fd < 0) {
            // Taken before listenStable, whose own attempts overwrite errno.
            const std::string why = std::strerror(errno);
            fd = listenStable(s->port_);
            const std::string line = "upload server: PORT " + std::to_string(*kept) + " OF " + options.directory +
                                     " IS TAKEN (" + why + "): upload and page URLs printed before, at 127.0.0.1:" +
                                     std::to_string(*kept) + ", do not work in this run" +
                                     (fd >= 0 ? "; serving on " + std::to_string(s->port_) + " meanwhile" : "") +
                                     "; free port " + std::to_string(*kept) + " and start again to serve them";
            fnd::Log::write(line);
        }
    } else {
        fd = listenStable(s->port_);
    }
    if (fd < 0) {
        if (error) *error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return nullptr;
    }
    // The folder remembers its first port (or one asked for), not one taken while it was busy.
    if (!kept && !s->storage_.readOnly()) AtomicFile::write(portFile(options.directory), std::to_string(s->port_) + "\n");
    // Non-blocking, so that neither a wake nor the read that clears it can stall its thread.
    s->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without an internal polling flag libmicrohttpd starts no thread of its own and works only
    // when run() calls MHD_run. Suspending has to be allowed here, as waiting for a digest and
    // holding completions both depend on it. With maxConnections at 100 the library's own limit
    // becomes 164.
    if (s->wake_ >= 0)
        s->daemon_ = MHD_start_daemon(
            MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
            &UploadServerGlue::onRequest, s.get(),
            MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_NOTIFY_COMPLETED, &UploadServerGlue::onCompleted, s.get(),
            MHD_OPTION_NOTIFY_CONNECTION, &UploadServerGlue::onConnection, s.get(),
            MHD_OPTION_UNESCAPE_CALLBACK, &UploadServerGlue::keepEscapes, s.get(),
            MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
            // Past ours, libmicrohttpd refuses on its own: room for the newcomers we answer 503.
            MHD_OPTION_CONNECTION_LIMIT, std::max(1u, options.maxConnections) + 64,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(1) << 20,
            MHD_OPTION_END);
    if (!s->daemon_) {
        if (error) *error = "the HTTP server did not start on 127.0.0.1:" + std::to_string(s->port_);
        ::close(fd);
        return nullptr;
    }
    // The threads hold a plain pointer, as ownership goes to the caller. It stays valid because
    // the destructor joins both before any member goes.
    UploadServer* self = s.get();
    s->posterThread_ = fnd::Thread::create([self](fnd::Thread& t) {
        while (true) {
            PosterJob job;
            {
                std::unique_lock lock(self->posterMutex_);
                // The predicate is checked again after each wake-up, so a stray one does no harm.
                // Cancelling is looked at first and leaves queued jobs undone.
                self->posterWake_.wait(lock, [&] { return t.isCancelled() || !self->posterQueue_.empty(); });
                if (t.isCancelled()) return;
                job = std::move(self->posterQueue_.front());
                self->posterQueue_.pop_front();
            }
            // Decoding a picture can take long, so it happens without the lock: completed() can
            // queue more work and the HTTP thread is not held up.
            if (auto p = ClipPoster::make(job.clip, job.poster)) {
                job.made = true;
                job.width = p->width;
                job.height = p->height;
            }
            {
                std::lock_guard lock(self->posterMutex_);
                self->postersDone_.push_back(std::move(job));
            }
            // The result is only in a list so far; the wake makes the server's thread collect it
            // in takePosters(), since the storage is worked on there.
            self->wake();
        }
    });
    s->posterThread_->start();
    s->thread_ = fnd::Thread::create([self](fnd::Thread& t) { self->run(t); });
    s->thread_->start();
    return s;
}

// The order matters. The loop stops first, so nothing new is handed out. The hasher and the poster
// thread go next, as both may still call wake(). Stopping the daemon then runs the callbacks for
// connections still open, which need the storage and may add lingering sockets, so those are
// closed after it, and the wake descriptor last.
UploadServer::~UploadServer() {
    if (thread_) {
        thread_->cancel();
        wake();
        thread_->join();
        thread_.reset();
    }
    // Requests may still be open here. finished() therefore asks whether hasher_ exists before it
    // cancels a digest.
    hasher_.reset();
    if (posterThread_) {
        {
            // Cancelled under the lock, so it cannot fall between the thread's test of its
            // predicate and its going to sleep; the notification would then be missed and the join
            // would never return.
            std::lock_guard lock(posterMutex_);
            posterThread_->cancel();
        }
        posterWake_.notify_all();
        posterThread_->join();
    }
    if (daemon_) MHD_stop_daemon(daemon_);
    for (const auto& l : lingering_) ::close(l.fd);
    if (wake_ >= 0) ::close(wake_);
}

// May be called from other threads. An eventfd adds up what is written, so three wakes before the
// loop looks are cleared by one read and cost one turn.
void UploadServer::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void UploadServer::holdCompletions(bool hold) {
    hold_ = hold;
    // Letting go resumes nothing here: the loop wakes, sees hold_ unset and resumes the
    // connections on its own thread.
    if (!hold) wake();
}

// Each turn resumes what may go on, sleeps until a socket, a wake or a deadline, lets
// libmicrohttpd work, and then does the timed chores. The resuming comes before MHD_run so that
// those connections are served in the same turn.
void UploadServer::run(fnd::Thread& thread) {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    const int events = info ? info->epoll_fd : -1;
    // Often enough for the header deadline to be kept within a fraction of a second.
    const int sweepMs = static_cast<int>(std::clamp(options_.headerSeconds * 250, 10.0, 250.0));
    auto release = [&] {
        for (MHD_Connection* c : held_) MHD_resume_connection(c);
        held_.clear();
    };
    std::vector<pollfd> p;
    while (!thread.isCancelled()) {
        if (!hold_ && !held_.empty()) release();
        MHD_UNSIGNED_LONG_LONG due = 0;
        int wait = sweepMs;
        // libmicrohttpd may have a nearer deadline of its own: if it asks for 40 ms and the sweep
        // is due in 250, the poll waits 40. If it asks for nothing, the sweep's time stands.
        if (MHD_get_timeout(daemon_, &due) == MHD_YES) wait = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, wait));
        // The wake descriptor has to stay second, as p[1] is read below. The list is built anew
        // each turn because lingering sockets come and go.
        p.assign({{events, POLLIN, 0}, {wake_, POLLIN, 0}});
        for (const auto& l : lingering_) p.push_back({l.fd, POLLIN | POLLRDHUP, 0});
        ::poll(p.data(), p.size(), wait);
        if (p[1].revents & POLLIN) {
            // Reading sets the counter back to zero. Left unread, it would make every later poll
            // return at once and the loop would spin.
            std::uint64_t n = 0;
            [[maybe_unused]] const ssize_t got = ::read(wake_, &n, sizeof n);
        }
        for (std::size_t i = 0; i < hashing_.size();) {
            // A resumed connection reaches handle() again, which sees waitingForHash and goes back
            // into writeEnd() to fetch the digest.
            if (hasher_->ready(*hashing_[i].second->hashing)) {
                MHD_resume_connection(hashing_[i].first);
                // The last element fills the gap, so i stays where it is and the moved one is
                // looked at next. Order does not matter here.
                hashing_[i] = hashing_.back();
                hashing_.pop_back();
            } else {
                ++i;
            }
        }
        MHD_run(daemon_);
        sweep();
        takePosters();
    }
    for (const auto& [c, r] : hashing_) MHD_resume_connection(c);
    hashing_.clear();
    release();
    MHD_run(daemon_);
}

// The newcomer is counted before the caps are compared, so with two connections allowed per
// address the third sees 3 and is over. A cap of 0 is read as 1, as otherwise no one could
// connect.
void UploadServer::admit(Connection& k) {
    const unsigned mine = ++perAddress_[k.address];
    connections_.insert(&k);
    const bool addressFull = mine > std::max(1u, options_.connectionsPerAddress);
    const bool allFull = connections_.size() > std::max(1u, options_.maxConnections);
    if (!addressFull && !allFull) return;
    // The oldest idle connection (its own address's first) makes room: a slow or idle client
    // cannot keep a newcomer out, and no one is cut mid-request.
    Connection* oldest = nullptr;
    for (Connection* o : connections_) {
        // Passed over are the newcomer itself, those already shut, those in the middle of a
        // request and, when the address is what is full, other addresses: one client's excess must
        // not cost another its connection.
        if (o == &k || o->shut || !o->waiting || (addressFull && o->address != k.address)) continue;
        if (!oldest || o->since < oldest->since) oldest = o;
    }
    if (oldest) {
        // The record stays in connections_ until libmicrohttpd notices the end, so the flag keeps
        // it from being chosen a second time for the next newcomer.
        oldest->shut = true;
        shut(oldest->connection);
    } else {
        // No idle connection could give way. The newcomer stays, and onRequest turns its first
        // request into a 503.
        k.over = true;
    }
}

void UploadServer::linger(Connection& k) {
    // libmicrohttpd closes the socket next; a peer still sending would get a reset that can
    // wipe the answer it has not read yet. A copy of the socket keeps it open for a moment.
    const int fd = fdOf(k.connection);
    // Not worth a copy when this server cut the connection itself or the peer has already
    // finished. The limit of 256 bounds the descriptors spent on this courtesy.
    if (fd < 0 || k.shut || peerEnded(fd) || lingering_.size() >= 256) return;
    // Both descriptors name the same socket, so libmicrohttpd closing its own does not end the
    // connection. The shutdown that follows still tells the peer that the answer is complete.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    ::shutdown(copy, SHUT_WR);
    lingering_.push_back({copy, Clock::now() + std::chrono::seconds(2)});
}

// Runs after each MHD_run. Shutting a socket here removes nothing from connections_, as that
// happens in the callback during a later MHD_run, so the loop over the set stays valid.
void UploadServer::sweep() {
    const auto now = Clock::now();
    const auto limit = std::chrono::duration<double>(options_.headerSeconds);
    // Asking a peer costs system calls for each connection, and a busy loop may turn far more
    // often than is useful, so it is done at most every 10 ms.
    const bool askPeers = now - peersCheckedAt_ >= std::chrono::milliseconds(10);
    if (askPeers) peersCheckedAt_ = now;
    for (Connection* k : connections_) {
        if (k->shut) continue;
        // Applies between requests as well: a kept-alive connection that sends no new head within
        // headerSeconds of its last answer is shut too.
        const bool late = k->waiting && now - k->since >= limit;
        // A head or body still due from a peer that has ended its side will never come.
        const bool abandoned =
            askPeers && (k->waiting || (k->request && !k->request->answered)) && peerEnded(fdOf(k->connection));
        if (!late && !abandoned) continue;
        k->shut = true;
        shut(k->connection);
    }
    // What lingering peers still send is dropped; each goes once it ends or its moment passes.
    char scratch[16384];
    for (std::size_t i = 0; i < lingering_.size();) {
        Lingering& l = lingering_[i];
        ssize_t n = 0;
        int reads = 0;
        // At most 64 reads of 16384 bytes, which is 1 MiB for each socket and turn, so a fast
        // sender cannot hold up the loop for the others.
        while (reads++ < 64 && (n = ::recv(l.fd, scratch, sizeof scratch, MSG_DONTWAIT)) > 0) {}
        // Zero is the peer's end. Of the errors, EAGAIN and EWOULDBLOCK only say that nothing is
        // there now, so the socket is kept; any other means the connection is broken.
        const bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (gone || now >= l.until) {
            ::close(l.fd);
            lingering_[i] = lingering_.back();
            lingering_.pop_back();
        } else {
            ++i;
        }
    }
    // Expired uploads need no exact moment, so the storage is searched for them every 30 seconds
    // at most; createBegin also does it when room is wanted.
    if (now - expiredAt_ >= std::chrono::seconds(30)) {
        expiredAt_ = now;
        storage_.removeExpired(UploadStorage::nowSeconds());
    }
}

// The finished jobs are swapped out under the lock and handled without it, so the poster thread
// never waits for the storage's work.
void UploadServer::takePosters() {
    std::deque<PosterJob> done;
    {
        std::lock_guard lock(posterMutex_);
        done.swap(postersDone_);
    }
    for (auto& job : done) {
        UploadStorage::Entry* e = storage_.find(job.id);
        if (!e) {
            // The upload was removed while its picture was being made. Its poster may have been
            // written after that, and nothing else would delete the file. If there is none, the
            // call just fails.
            std::remove(job.poster.c_str());
            continue;
        }
        if (!job.made) fnd::Log::write("upload server: " + job.id + " has no picture that decodes; its page has no poster");
        storage_.setPicture(*e, job.width, job.height, job.made);
    }
}

// Called from writeEnd when an upload has all its bytes. The job carries its own copies of the id
// and paths, so the poster thread needs nothing from the storage.
void UploadServer::completed(UploadStorage::Entry& e) {
    {
        std::lock_guard lock(posterMutex_);
        posterQueue_.push_back({e.id, storage_.dataPath(e.id), storage_.posterPath(e.id)});
    }
    posterWake_.notify_one();
}

std::string UploadServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Judges a request by its head alone. A result of 1 lets it go on to handle(); a refusal returns
// whether its answer could be queued, and 0 drops the connection. Only PATCH and POST under the
// upload path are decided here, since they alone bring a body worth stopping early; the rest waits
// for answer().
int UploadServer::begin(MHD_Connection* c, Request& r) {
    // tus: a client behind a proxy that passes only GET and POST names the method it means.
    if (r.method == "POST" && hasHeader(c, "X-HTTP-Method-Override")) {
        std::string m = trim(header(c, "X-HTTP-Method-Override"));
        for (auto& ch : m) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        r.method = m;
    }
    const bool files = r.url.starts_with(kFiles);
    // Settled before any refusal below, so that a script of an allowed origin can read why it was
    // refused.
    if (files && hasHeader(c, "Origin")) {
        const std::string origin = header(c, "Origin");
        for (const auto& o : options_.corsOrigins)
            if (o == "*" || o == origin) r.origin = o == "*" ? "*" : origin;
    }
    if (r.early) return 1;  // answered once the body (if any) is read
    if (!files || (r.method != "PATCH" && r.method != "POST")) return 1;
    r.begun = true;
    if (header(c, "Tus-Resumable") != TusWire::kVersion)
        return refuse(c, r, MHD_HTTP_PRECONDITION_FAILED, "Tus-Resumable 1.0.0 is required", {{"Tus-Version", TusWire::kVersion}});
    // An empty configured token switches the check off. The header is compared whole, the word
    // Bearer and its one space included.
    if (!options_.token.empty() && !sameSecret(header(c, "Authorization"), "Bearer " + options_.token))
        return refuse(c, r, MHD_HTTP_UNAUTHORIZED, "a valid bearer token is required", {{"WWW-Authenticate", "Bearer realm=\"uploads\""}});
    const std::string id = r.url.substr(std::strlen(kFiles));
    if (r.method == "POST") {
        // What follows the path names an existing upload, which takes PATCH and not POST.
        if (!id.empty()) return refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "uploads are created at " + std::string(kFiles));
        return createBegin(c, r);
    }
    UploadStorage::Entry* e = storage_.findUpload(id);
    if (!e) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such upload");
    return patchBegin(c, r, *e);
}

// Takes every call after the head. The order of the tests is the request's life: taken over by
// another, held back, waiting for a digest, receiving its body, already refused, and only then
// ready for its answer.
int UploadServer::handle(MHD_Connection* c, Request& r, const char* data, std::size_t* size) {
    if (r.superseded) return 0;  // its upload went to a newer request: the connection ends
    if (r.held && *size == 0) {
        // libmicrohttpd may call again for a connection resumed for another reason, so the hold is
        // tested here too and the connection goes back into held_.
        if (hold_) {  // woken by something else: back to waiting
            MHD_suspend_connection(c);
            held_.push_back(c);
            return 1;
        }
        const auto [status, offset] = *r.held;
        // Cleared before sending, so a further call cannot queue the same answer twice.
        r.held.reset();
        MHD_Response* resp = empty();
        MHD_add_response_header(resp, "Upload-Offset", std::to_string(offset).c_str());
        return send(c, r, status, resp);
    }
    if (r.waitingForHash) {
        // writeEnd sets the flag again if the digest is still not there.
        r.waitingForHash = false;
        return writeEnd(c, r);
    }
    if (*size > 0) {
        if (r.writing) takeBody(r, data, *size);  // else a body nobody asked for: dropped
        *size = 0;
        return 1;
    }
    if (r.answered) return 1;
    if (r.early) return refuse(c, r, r.early, r.earlyWhy);
    // An id still set marks a write, whose outcome writeEnd decides. Setting answered first also
    // keeps sweep() from treating the request as abandoned when a client closes its side right
    // after the body.
    if (!r.id.empty()) {
        r.answered = true;
        return writeEnd(c, r);
    }
    r.answered = true;
    return answer(c, r);
}

void UploadServer::takeBody(Request& r, const char* data, std::size_t size) {
    UploadStorage::Entry* e = storage_.find(r.id);
    // The entry can vanish or pass to another writer while the body is still coming. Storing more
    // would then write into an upload this request no longer holds.
    if (!e || e->writer != r.serial) {
        // The first failure is the one reported; later pieces must not replace its reason.
        if (r.failStatus == 0) {
            r.failStatus = MHD_HTTP_NOT_FOUND;
            r.failWhy = "the upload is gone";
        }
        return;
    }
    // After a failure the rest of the body is read and dropped, and writeEnd answers once it has
    // ended.
    if (r.failStatus) return;
    const std::int64_t at = r.from + r.received;
    // The room is counted from the committed offset, so bytes stored since then are taken off.
    // With 1000 committed, room for 500 more and 200 already stored, 300 fit, and a piece of 400
    // is refused whole.
    if (static_cast<std::int64_t>(size) > storage_.roomFor(*e) - (at - e->offset)) {
        r.failStatus = MHD_HTTP_CONTENT_TOO_LARGE;
        r.failWhy = "the body runs past the upload's length";
    } else if (!storage_.write(*e, at, data, size)) {
        // Full or failing: keep what was written, and give the rest of the file back now.
        r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
        r.failWhy = "the upload's bytes could not be stored";
        fnd::Log::write("upload server: writing " + r.id + " failed: " + std::strerror(errno));
    } else {
        r.received += static_cast<std::int64_t>(size);
        // Told only after the write has succeeded, because the hasher was given the file's path
        // and its bytes have to be there.
        if (r.hashing) hasher_->wrote(*r.hashing, data, size);
        // A crash loses at most the bytes since the last commit. A checksummed body is kept
        // only whole, once it is checked.
        if (!r.hashing && !r.creating && r.from + r.received - e->offset >= options_.commitBytes &&
            !storage_.commit(*e, r.from + r.received)) {
            r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
            r.failWhy = "the upload's record could not be written";
        }
    }
    if (r.failStatus) {
        // A plain PATCH keeps what was stored before the failure. A checked body or a creation's
        // first bytes count only as a whole, so nothing of them is committed.
        if (!r.hashing && !r.creating) storage_.commit(*e, r.from + r.received);
        // The upload is let go at once and not at the body's end, so the client can resume on
        // another connection. writeEnd then finds another writer number and leaves the entry
        // alone.
        storage_.close(*e);
        writers_.erase(r.serial);
    }
}

// Settles a write after its last byte: checks the digest, commits, lets the upload go and answers.
// A checked body may pass through twice, as the first call suspends the connection while the
// digest is worked out; nothing before that point may change the upload.
int UploadServer::writeEnd(MHD_Connection* c, Request& r) {
    // The body is complete; a checked one once its digest is known too.
    std::optional<std::string> digest;
    // A body that has failed already needs no digest; its refusal goes out without waiting.
    if (r.hashing && r.failStatus == 0) {
        digest = hasher_->digest(*r.hashing);
        if (!digest) {
            r.waitingForHash = true;
            MHD_suspend_connection(c);
            hashing_.emplace_back(c, &r);
            return 1;
        }
    }
    // Looked up by id again, not kept from before, since the entry may have been removed while the
    // connection was suspended.
    UploadStorage::Entry* e = storage_.find(r.id);
    const std::string id = r.id;
    // Cleared, so that finished() does not settle the same write a second time.
    r.id.clear();
    if (!e) return refuse(c, r, MHD_HTTP_NOT_FOUND, "the upload is gone");
    if (e->writer == r.serial) {
        if (r.hashing && r.failStatus == 0 && *digest != r.expected) {
            r.failStatus = kChecksumMismatch;
            r.failWhy = "the body does not match its Upload-Checksum; nothing of it was kept";
        }
        // The committed offset stays where the request found it when its body is refused.
        const bool keep = r.failStatus == 0 || (!r.hashing && !r.creating);
        // The commit runs even after a failure, to keep a plain PATCH's bytes, but an earlier
        // reason is not overwritten. A commit that fails here turns a whole body into a 500, as
        // its bytes are not on record.
        if (keep && !storage_.commit(*e, r.from + r.received) && r.failStatus == 0) {
            r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
            r.failWhy = "the upload's record could not be written";
        }
        storage_.close(*e);
        writers_.erase(r.serial);
    }
    if (r.creating) {
        // A creation whose first bytes are refused creates nothing.
        if (r.failStatus) {
            storage_.remove(id);
            return refuse(c, r, r.failStatus, r.failWhy);
        }
    } else if (r.failStatus) {
        // The offset goes with the refusal, so the client knows where to resume without asking by
        // HEAD.
        return refuse(c, r, r.failStatus, r.failWhy, {{"Upload-Offset", std::to_string(e->offset)}});
    }
    // Reached by a creation of length zero too, which is complete as soon as it is made.
    if (e->complete()) completed(*e);
    MHD_Response* resp = empty();
    MHD_add_response_header(resp, "Upload-Offset", std::to_string(e->offset).c_str());
    if (!e->complete()) MHD_add_response_header(resp, "Upload-Expires", httpDate(e->expires).c_str());
    if (r.creating) {
        // Location carries the secret, by which findUpload finds the entry for PATCH, HEAD and
        // DELETE. The page below carries the entry's id, which can be passed on without it.
        MHD_add_response_header(resp, "Location", (uploadsURL() + r.secret).c_str());
        MHD_add_response_header(resp, "Hovrex-Page-URL", (baseURL() + kPages + e->id).c_str());
        return send(c, r, MHD_HTTP_CREATED, resp);
    }
    // Only the answer waits: the upload is committed and its poster queued by now. The response
    // built above is dropped, and handle() makes a new one from the status and offset kept here.
    // Creations have returned before this.
    if (hold_ && e->complete()) {
        MHD_destroy_response(resp);
        r.held = {MHD_HTTP_NO_CONTENT, e->offset};
        MHD_suspend_connection(c);
        held_.push_back(c);
        return 1;
    }
    return send(c, r, MHD_HTTP_NO_CONTENT, resp);
}

// Frees an upload for a new request, whose wanted offset decides what becomes of the old writer's
// bytes. DELETE passes -1, which equals no offset.
void UploadServer::takeOver(UploadStorage::Entry& e, std::int64_t offset) {
    if (!e.writer) return;
    // The stalled writer is ended and the upload is free again. Its bytes are kept when the
    // new request continues after them; one that resumes from the committed offset (which a
    // HEAD reports) sends them again.
    if (auto it = writers_.find(e.writer); it != writers_.end()) {
        Request& old = *it->second;
        // With 1000 committed and 500 more stored, a PATCH at 1500 makes them count and goes on
        // after them. A PATCH at 1000 leaves the record alone and sends those 500 again.
        if (offset != e.offset && !old.hashing && !old.creating) storage_.commit(e, old.from + old.received);
        old.superseded = true;
        // With its id gone, finished() leaves the entry alone when the old request ends, by which
        // time the entry may belong to the new writer.
        old.id.clear();
        shut(old.connection);
        writers_.erase(it);
    }
    // Done even when no request is found for the writer number, so the upload cannot stay locked
    // by it.
    storage_.close(e);
}

// The checksum a write is compared against, and whether the client may send the body at all.
namespace {
// Fills r.checksum and r.expected, or returns false with the status and reason for the caller's
// refusal. Without the header and without the requirement it returns true and leaves both empty,
// which means an unchecked body.
bool readChecksum(MHD_Connection* c, UploadServer::Request& r, bool required, unsigned& status, std::string& why) {
    if (!hasHeader(c, "Upload-Checksum")) {
        if (!required) return true;
        status = 460;
        why = "this server requires an Upload-Checksum on every write";
        return false;
    }
    const auto parsed = TusChecksum::parse(header(c, "Upload-Checksum"));
    if (!parsed) {
        status = MHD_HTTP_BAD_REQUEST;
        why = "Upload-Checksum is malformed";
        return false;
    }
    // An algorithm that is well formed but unknown yields null here, so the client hears which
    // ones are supported and not that its header is malformed.
    r.checksum = TusChecksum::make(parsed->algorithm);
    if (!r.checksum) {
        status = MHD_HTTP_BAD_REQUEST;
        why = "the checksum algorithm " + parsed->algorithm + " is not supported (" + TusChecksum::kAlgorithms + ")";
        return false;
    }
    r.expected = parsed->digest;
    return true;
}
}  // namespace

// Checks everything the head can tell before storage_.create() makes the upload, so a refusal up
// to there has nothing to undo. The answer comes from writeEnd in either case, after the body or
// its absence.
int UploadServer::createBegin(MHD_Connection* c, Request& r) {
    if (storage_.readOnly()) return refuse(c, r, MHD_HTTP_SERVICE_UNAVAILABLE, readOnlyWhy(), {{"Retry-After", "3600"}});
    // Parallel uploads join parts into one; we store each upload whole, and refuse before
    // anything is made.
    if (hasHeader(c, "Upload-Concat")) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "concatenation is not supported");
    const bool deferred = hasHeader(c, "Upload-Defer-Length");
    std::optional<std::int64_t> length;
    if (deferred) {
        // The two headers exclude each other: either the length is known now, or a later PATCH
        // declares it. The only value allowed for the deferral is 1.
        if (hasHeader(c, "Upload-Length") || header(c, "Upload-Defer-Length") != "1")
            return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Defer-Length is 1, and comes without Upload-Length");
    } else {
        if (!hasHeader(c, "Upload-Length")) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Length is required");
        length = TusWire::parseCount(header(c, "Upload-Length"));
        if (!length) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Length is not a byte count");
    }
    const std::string md = header(c, "Upload-Metadata");
    // Base64 and the keys take about a third more than the values they carry.
    if (static_cast<std::int64_t>(md.size()) > 2 * storage_.limits().maxMetadataBytes + 1024)
        return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "Upload-Metadata is too long");
    auto metadata = TusWire::decodeMetadata(md);
    if (!metadata) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Metadata is malformed");
    // creation-with-upload: the first bytes come with the creation.
    const bool withBody = mediaType(header(c, "Content-Type")) == TusWire::kPatchType;
    std::optional<std::int64_t> bodyLength;
    // A chunked body has no Content-Length and passes here unmeasured; takeBody then holds each
    // piece against the room left.
    if (withBody && hasHeader(c, "Content-Length")) {
        bodyLength = TusWire::parseCount(header(c, "Content-Length"));
        if (!bodyLength) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Content-Length is not a byte count");
        if (length && *bodyLength > *length) return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "the body is longer than Upload-Length");
    }
    if (withBody) {
        unsigned status = 0;
        std::string why;
        if (!readChecksum(c, r, options_.requireChecksums, status, why)) return refuse(c, r, status, why);
    }
    storage_.removeExpired(UploadStorage::nowSeconds());  // their room first
    const auto used = storage_.usage(addressOf(c));
    // What the upload will surely need: its length if given, else the size of the body that comes
    // along, else 0 for a deferred one without either.
    const std::int64_t asked = length.value_or(bodyLength.value_or(0));
    // The new upload is not in the count yet, so reaching the limit is enough to refuse: with 10
    // allowed, the tenth passes at a count of 9 and the eleventh finds 10.
    if (used.uploads >= options_.uploadsPerAddress || used.bytes + asked > options_.reservedBytesPerAddress)
        return refuse(c, r, MHD_HTTP_TOO_MANY_REQUESTS,
                      "this address holds too many unfinished uploads; finish or end some, or wait for them to expire",
                      {{"Retry-After", "60"}});
    UploadStorage::CreateError why;
    std::string secret;
    UploadStorage::Entry* e = storage_.create(length, std::move(*metadata), addressOf(c), secret, why);
    if (!e) {
        // Each reason gets its own status, so a client can tell a full server from a full disk or
        // from a length that is never taken.
        switch (why) {
            case UploadStorage::CreateError::ReadOnly: return refuse(c, r, MHD_HTTP_SERVICE_UNAVAILABLE, readOnlyWhy(), {{"Retry-After", "3600"}});
            case UploadStorage::CreateError::Disk: return refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload could not be stored");
            case UploadStorage::CreateError::Full: return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "the server is full");
            case UploadStorage::CreateError::NoDisk:
                return refuse(c, r, MHD_HTTP_INSUFFICIENT_STORAGE, "the server's disk has no room for an upload of this length");
            case UploadStorage::CreateError::MetadataTooLong: return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "Upload-Metadata is too long");
            default:
                return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE,
                              "the upload is longer than the server takes (" + std::to_string(storage_.limits().maxUploadLength) + " bytes)");
        }
    }
    r.secret = secret;
    r.creating = withBody;
    r.id = e->id;
    r.from = 0;
    if (withBody) {
        // The entry's writer, writers_ and r.writing are set together: takeBody checks the first,
        // takeOver finds this request through the second, and handle() stores nothing without the
        // third.
        e->writer = r.serial;
        writers_[r.serial] = &r;
        r.writing = true;
        // The checksum moves into the job, so from here on r.hashing and not r.checksum says that
        // the body is checked.
        if (r.checksum && !(r.hashing = hasher_->begin(std::move(r.checksum), storage_.dataPath(e->id), 0))) {
            writers_.erase(r.serial);
            storage_.remove(e->id);
            // The upload is already removed; an id left behind would make writeEnd or finished()
            // look for it again.
            r.id.clear();
            return refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload's bytes cannot be read back to check them");
        }
    } else {
        // r.writing stays false, so if a body of some other type comes along, handle() drops it.
        r.creating = true;  // answered 201 at its end, with no bytes taken
        r.checksum.reset();
    }
    return 1;
}

// Judges a PATCH in two halves. Up to takeOver the upload is untouched, so a malformed request
// cannot cut off a writer that is doing well. After it the upload is free, and offset, length and
// size are checked against its settled state.
int UploadServer::patchBegin(MHD_Connection* c, Request& r, UploadStorage::Entry& e) {
    if (storage_.readOnly()) return refuse(c, r, MHD_HTTP_SERVICE_UNAVAILABLE, readOnlyWhy(), {{"Retry-After", "3600"}});
    if (mediaType(header(c, "Content-Type")) != TusWire::kPatchType)
        return refuse(c, r, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, std::string("a PATCH's Content-Type is ") + TusWire::kPatchType);
    const auto offset = TusWire::parseCount(header(c, "Upload-Offset"));
    if (!offset) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Offset is missing or not a byte count");
    std::optional<std::int64_t> declared;
    if (hasHeader(c, "Upload-Length")) {
        declared = TusWire::parseCount(header(c, "Upload-Length"));
        if (!declared) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Upload-Length is not a byte count");
        // Repeating the length already set is allowed, so a client may send it with each PATCH.
        if (!e.deferred() && *declared != e.length) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "the upload's length is already set");
    }
    unsigned status = 0;
    std::string why;
    if (!readChecksum(c, r, options_.requireChecksums, status, why)) return refuse(c, r, status, why);
    takeOver(e, *offset);
    // Compared only after takeOver, which may have moved the offset. With 1000 committed and 500
    // stored by the old writer, a PATCH at 1500 now fits, and one at 1200 is told 1500.
    if (*offset != e.offset)
        return refuse(c, r, MHD_HTTP_CONFLICT, "the upload stands at " + std::to_string(e.offset), {{"Upload-Offset", std::to_string(e.offset)}});
    // Has to come before the size check below, which measures the body against the room this
    // length leaves.
    if (declared && e.deferred() && !storage_.declareLength(e, *declared))
        return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "that length is below what was sent or more than the server takes");
    if (hasHeader(c, "Content-Length")) {
        const auto n = TusWire::parseCount(header(c, "Content-Length"));
        if (!n) return refuse(c, r, MHD_HTTP_BAD_REQUEST, "Content-Length is not a byte count");
        // Refused before a byte is sent. Without a Content-Length the same limit is kept piece by
        // piece in takeBody.
        if (*n > storage_.roomFor(e)) return refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE, "the body runs past the upload's length");
    }
    e.writer = r.serial;
    writers_[r.serial] = &r;
    r.writing = true;
    r.id = e.id;
    r.from = e.offset;
    // The digest starts at the offset and so covers this body alone, not what earlier requests
    // stored.
    if (r.checksum && !(r.hashing = hasher_->begin(std::move(r.checksum), storage_.dataPath(e.id), e.offset)))
        return refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload's bytes cannot be read back to check them");
    return 1;
}

// The last call for each request, whether answered or cut off. A write already settled by
// writeEnd, or taken over, has an empty id and needs nothing more here than an end to its digest.
void UploadServer::finished(Request& r) {
    if (r.hashing && hasher_) hasher_->cancel(*r.hashing);
    // A PATCH cut off mid-body keeps what arrived (unless it was to be checked whole), so the
    // client resumes from there; a creation cut off before its answer leaves nothing.
    if (r.id.empty()) return;
    if (UploadStorage::Entry* e = storage_.find(r.id)) {
        if (r.creating && !r.answered) {
            storage_.remove(r.id);
        } else if (e->writer == r.serial) {
            // Bytes whose checksum was never compared must not count, so the offset stays put and
            // the client sends them again.
            if (!r.hashing) storage_.commit(*e, r.from + r.received);
            storage_.close(*e);
        }
    }
    // The request is deleted right after this call, so no pointer to it may stay behind in
    // writers_.
    writers_.erase(r.serial);
    r.id.clear();
}

// Sends a clip or its poster with ranges, validators and long caching. The descriptor has one
// owner at a time: the early exits close it, and a response made from it takes it over and closes
// it when done.
int UploadServer::serveFile(MHD_Connection* c, Request& r, const UploadStorage::Entry& e, const std::string& file,
                            const char* type) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A clip has a recorded length and a poster has not, which -1 stands for. The difference also
    // marks the entity tag below, so a clip and its poster never share one.
    const std::int64_t length = file == storage_.dataPath(e.id) ? e.length : -1;
    // A clip's file shorter than its record cannot be sent as promised, so it is answered as
    // missing and not cut off midway.
    if (fd < 0 || ::fstat(fd, &st) != 0 || (length >= 0 && st.st_size < length)) {
        if (fd >= 0) ::close(fd);
        return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such file");
    }
    // A clip is served to its recorded length, even if the file on disk runs on past it.
    const std::int64_t size = length >= 0 ? length : static_cast<std::int64_t>(st.st_size);
    // A finished upload never changes, so its id and length are a strong validator.
    const std::string tag = "\"" + e.id + "-" + std::to_string(size) + (length >= 0 ? "" : "p") + "\"";
    const std::string modified = httpDate(st.st_mtime);
    constexpr const char* kForever = "public, max-age=31536000, immutable";
    // Takes type by reference, so the branch for a bad range can change it to text before calling.
    // The year of caching suits bytes that do not change under their name.
    auto finish = [&](MHD_Response* resp, unsigned status) {
        MHD_add_response_header(resp, "Accept-Ranges", "bytes");
        MHD_add_response_header(resp, "ETag", tag.c_str());
        MHD_add_response_header(resp, "Last-Modified", modified.c_str());
        if (status != MHD_HTTP_NOT_MODIFIED) MHD_add_response_header(resp, "Content-Type", type);
        return send(c, r, status, resp, kForever);
    };
    // curl_getdate gives -1 for a date it cannot read. The tests below ask for 0 or more, so such
    // a header is ignored, as HTTP wants.
    auto dateOf = [&](const char* name) { return curl_getdate(header(c, name).c_str(), nullptr); };
    // The preconditions in their order: If-Match, If-Unmodified-Since, If-None-Match, If-Modified-Since.
    const bool reads = r.method == "GET" || r.method == "HEAD";
    bool failed = false;
    // A tag says more than a date, which has whole seconds only, so the date header is not looked
    // at when If-Match is there. The pair below works the same way.
    if (hasHeader(c, "If-Match")) failed = !tagMatches(header(c, "If-Match"), tag, false);
    else if (hasHeader(c, "If-Unmodified-Since")) failed = dateOf("If-Unmodified-Since") >= 0 && st.st_mtime > dateOf("If-Unmodified-Since");
    if (failed) {
        ::close(fd);
        return refuse(c, r, MHD_HTTP_PRECONDITION_FAILED, "the file is not the one the precondition names");
    }
    bool notModified = false;
    if (hasHeader(c, "If-None-Match")) notModified = tagMatches(header(c, "If-None-Match"), tag, true);
    else if (reads && hasHeader(c, "If-Modified-Since")) notModified = dateOf("If-Modified-Since") >= 0 && st.st_mtime <= dateOf("If-Modified-Since");
    if (notModified) {
        ::close(fd);
        // A 304 describes the cached copy, not an empty one: libmicrohttpd would say
        // "Content-Length: 0", so the length the 200 would have had is given (as HTTP allows).
        MHD_Response* resp = MHD_create_response_from_callback(
            MHD_SIZE_UNKNOWN, 64, [](void*, uint64_t, char*, size_t) -> ssize_t { return MHD_CONTENT_READER_END_OF_STREAM; },
            nullptr, nullptr);
        MHD_set_response_options(resp, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
        return finish(resp, MHD_HTTP_NOT_MODIFIED);
    }
    ByteRange range;
    if (hasHeader(c, "Range")) {
        // If-Range: the range only while the client's copy is this one.
        const std::string ifRange = header(c, "If-Range");
        // A part is of use only to a client whose other parts are from the same file. If its tag
        // or date differs, it gets the whole file and can start over.
        if (ifRange.empty() || ifRange == tag || ifRange == modified) range = ByteRange::parse(header(c, "Range"), size);
    }
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        ::close(fd);
        const std::string body = line("the range lies past the end of the file");
        MHD_Response* resp = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(resp, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
        type = "text/plain; charset=utf-8";
        return finish(resp, MHD_HTTP_RANGE_NOT_SATISFIABLE);
    }
    if (range.kind == ByteRange::Kind::Part) {
        // Both ends are included, hence the + 1: first 100 and last 199 are 100 bytes, announced
        // as "bytes 100-199/5000" for a file of 5000.
        MHD_Response* resp = MHD_create_response_from_fd_at_offset64(
            static_cast<std::uint64_t>(range.last - range.first + 1), fd, static_cast<std::uint64_t>(range.first));
        MHD_add_response_header(resp, "Content-Range", ("bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                                        "/" + std::to_string(size)).c_str());
        return finish(resp, MHD_HTTP_PARTIAL_CONTENT);
    }
    return finish(MHD_create_response_from_fd(static_cast<std::uint64_t>(size), fd), MHD_HTTP_OK);
}

// Builds the clip's page from its entry each time. The meta tags carry absolute URLs, since link
// previews read them away from the page; the video element uses paths on this server.
int UploadServer::servePage(MHD_Connection* c, Request& r, const UploadStorage::Entry& e) {
    const auto t = e.metadata.find("title");
    // The title comes from the uploader and lands both in text and inside quoted attributes, so it
    // is escaped once here and used from then on in that form only.
    const std::string title = escapeHtml(t == e.metadata.end() ? "Clip" : t->second);
    const std::string by = escapeHtml(options_.userName);
    const std::string page = baseURL() + kPages + e.id;
    const std::string video = baseURL() + kMedia + e.id + ".mp4";
    // Empty until takePosters() has recorded a picture. Until then, or for good if none decodes,
    // the page leaves out each tag that would point at it.
    const std::string poster = e.poster ? baseURL() + kMedia + e.id + ".png" : "";
    std::string meta =
        "<meta property=\"og:type\" content=\"video.other\">\n"
        "<meta property=\"og:title\" content=\"" + title + "\">\n"
        "<meta property=\"og:description\" content=\"A clip by " + by + "\">\n"
        "<meta property=\"og:url\" content=\"" + page + "\">\n"
        "<meta property=\"og:video\" content=\"" + video + "\">\n"
        "<meta property=\"og:video:type\" content=\"video/mp4\">\n";
    if (e.width > 0 && e.height > 0)
        meta += "<meta property=\"og:video:width\" content=\"" + std::to_string(e.width) + "\">\n"
                "<meta property=\"og:video:height\" content=\"" + std::to_string(e.height) + "\">\n";
    if (!poster.empty()) meta += "<meta property=\"og:image\" content=\"" + poster + "\">\n";
    meta += "<meta name=\"twitter:card\" content=\"" + std::string(poster.empty() ? "summary" : "summary_large_image") + "\">\n"
            "<meta name=\"twitter:title\" content=\"" + title + "\">\n";
    if (!poster.empty()) meta += "<meta name=\"twitter:image\" content=\"" + poster + "\">\n";
    // Width and height on the element let the browser reserve the right shape before the video has
    // loaded; unknown sizes are left out, not sent as 0.
    const std::string size = e.width > 0 && e.height > 0
                                 ? " width=\"" + std::to_string(e.width) + "\" height=\"" + std::to_string(e.height) + "\""
                                 : "";
    const std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + title + "</title>\n" + meta +
        "<style>\n"
        "html{background:#111;color:#eee;font-family:sans-serif;font-size:16px}\n"
        "body{margin:0 auto;padding:12px;max-width:960px;box-sizing:border-box}\n"
        "h1{font-size:1.5rem;margin:0 0 4px;overflow-wrap:anywhere}\n"
        "p{margin:0 0 12px;color:#bbb}\n"
        "video{display:block;width:100%;height:auto;max-height:80vh;background:#000}\n"
        "</style></head>\n<body>\n<h1>" + title + "</h1>\n<p>by " + by + "</p>\n<video controls playsinline preload=\"metadata\"" + size +
        (poster.empty() ? "" : " poster=\"" + std::string(kMedia) + e.id + ".png\"") + " src=\"" + kMedia + e.id + ".mp4\"></video>\n</body></html>\n";
    // no-cache makes a browser ask again each time, so a page opened before the poster was ready
    // shows it on the next visit.
    return sendText(c, r, MHD_HTTP_OK, html, "text/html; charset=utf-8", "no-cache");
}

// Answers what begin() did not take as a write, after the whole request has been read. The order
// of the branches matters: public reads and OPTIONS come first, and past them each request has to
// show the tus version and the token.
int UploadServer::answer(MHD_Connection* c, Request& r) {
    const std::string& method = r.method;
    const std::string& url = r.url;
    const bool reads = method == "GET" || method == "HEAD";
    if (reads && url == "/avatar@2x.png") {
        // Not copied: avatar_ lives as long as the server, and the destructor stops the daemon
        // before members go.
        MHD_Response* resp = MHD_create_response_from_buffer(avatar_.size(), avatar_.data(), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Content-Type", "image/png");
        return send(c, r, MHD_HTTP_OK, resp, "public, max-age=3600");
    }
    if (url.starts_with(kPages)) {
        if (!reads) return refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "a page is only read", {{"Allow", "GET, HEAD"}});
        UploadStorage::Entry* e = storage_.find(url.substr(std::strlen(kPages)));
        // Looked up by public id, and an unfinished upload is answered like an unknown one, so its
        // page appears only once the clip can be played.
        if (!e || !e->complete()) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such clip");
        return servePage(c, r, *e);
    }
    if (url.starts_with(kMedia)) {
        if (!reads) return refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "a clip is only read", {{"Allow", "GET, HEAD"}});
        const std::string name = url.substr(std::strlen(kMedia));
        const bool video = name.ends_with(".mp4"), picture = name.ends_with(".png");
        // Both suffixes are four characters long, so "abc.mp4" and "abc.png" each leave "abc" as
        // the id.
        UploadStorage::Entry* e = video || picture ? storage_.find(name.substr(0, name.size() - 4)) : nullptr;
        if (!e || !e->complete() || (picture && !e->poster)) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such file");
        return video ? serveFile(c, r, *e, storage_.dataPath(e->id), "video/mp4")
                     : serveFile(c, r, *e, storage_.posterPath(e->id), "image/png");
    }
    if (!url.starts_with(kFiles)) return refuse(c, r, MHD_HTTP_NOT_FOUND, "nothing here");
    const std::string id = url.substr(std::strlen(kFiles));
    // Comes before the version and token checks because a browser's preflight carries neither
    // header, and a refused preflight would stop the real request.
    if (method == "OPTIONS") {
        MHD_Response* resp = empty();
        MHD_add_response_header(resp, "Tus-Version", TusWire::kVersion);
        MHD_add_response_header(resp, "Tus-Extension",
                                "creation,creation-with-upload,creation-defer-length,termination,checksum,expiration");
        MHD_add_response_header(resp, "Tus-Max-Size", std::to_string(storage_.limits().maxUploadLength).c_str());
        MHD_add_response_header(resp, "Tus-Checksum-Algorithm", TusChecksum::kAlgorithms);
        if (!r.origin.empty()) {
            MHD_add_response_header(resp, "Access-Control-Allow-Methods", "POST, GET, HEAD, PATCH, DELETE, OPTIONS");
            MHD_add_response_header(resp, "Access-Control-Allow-Headers",
                                    "Authorization, Content-Type, Upload-Length, Upload-Offset, Upload-Metadata, "
                                    "Upload-Defer-Length, Upload-Concat, Upload-Checksum, Tus-Resumable, "
                                    "X-HTTP-Method-Override, X-Requested-With");
            // A browser may remember the preflight for a day, 86400 seconds, though many keep it
            // for less.
            MHD_add_response_header(resp, "Access-Control-Max-Age", "86400");
        }
        return send(c, r, MHD_HTTP_NO_CONTENT, resp);
    }
    // The finished clip, as a browser or a cache asks for it, at either of its names; a tus
    // HEAD says Tus-Resumable.
    const bool tus = hasHeader(c, "Tus-Resumable");
    if ((method == "GET" || (method == "HEAD" && !tus)) && !id.empty()) {
        // Tried as a secret first and as a public id second, so both the Location and the id lead
        // to the same bytes.
        UploadStorage::Entry* e = storage_.findUpload(id);
        if (!e) e = storage_.find(id);
        if (!e || !e->complete()) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such file");
        return serveFile(c, r, *e, storage_.dataPath(e->id), "video/mp4");
    }
    // The same two checks as in begin(), here for the requests that did not pass through them
    // there, such as HEAD and DELETE.
    if (header(c, "Tus-Resumable") != TusWire::kVersion)
        return refuse(c, r, MHD_HTTP_PRECONDITION_FAILED, "Tus-Resumable 1.0.0 is required", {{"Tus-Version", TusWire::kVersion}});
    if (!options_.token.empty() && !sameSecret(header(c, "Authorization"), "Bearer " + options_.token))
        return refuse(c, r, MHD_HTTP_UNAUTHORIZED, "a valid bearer token is required", {{"WWW-Authenticate", "Bearer realm=\"uploads\""}});
    if (method == "POST" && id.empty()) {
        // Created when its head came (createBegin); the answer waited for the (empty) body.
        UploadStorage::Entry* e = storage_.findUpload(r.secret);
        if (!e) return refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload was lost");
        MHD_Response* resp = empty();
        MHD_add_response_header(resp, "Location", (uploadsURL() + r.secret).c_str());
        MHD_add_response_header(resp, "Hovrex-Page-URL", (baseURL() + kPages + e->id).c_str());
        MHD_add_response_header(resp, "Upload-Expires", httpDate(e->expires).c_str());
        r.id.clear();
        return send(c, r, MHD_HTTP_CREATED, resp);
    }
    UploadStorage::Entry* e = storage_.findUpload(id);
    if (method == "HEAD") {
        if (!e) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such upload");
        // Where it stands as committed; a PATCH in flight goes on (only a write takes it over).
        MHD_Response* resp = empty();
        MHD_add_response_header(resp, "Upload-Offset", std::to_string(e->offset).c_str());
        // A client resuming an upload learns from this whether it still has to declare the length.
        if (e->deferred()) MHD_add_response_header(resp, "Upload-Defer-Length", "1");
        else MHD_add_response_header(resp, "Upload-Length", std::to_string(e->length).c_str());
        if (!e->complete()) MHD_add_response_header(resp, "Upload-Expires", httpDate(e->expires).c_str());
        return send(c, r, MHD_HTTP_OK, resp);
    }
    if (method == "DELETE") {
        if (!e) return refuse(c, r, MHD_HTTP_NOT_FOUND, "no such upload");
        if (storage_.readOnly()) return refuse(c, r, MHD_HTTP_SERVICE_UNAVAILABLE, readOnlyWhy(), {{"Retry-After", "3600"}});
        // A writer still sending is ended before the files go, or its next bytes would meet an
        // entry that no longer exists.
        takeOver(*e, -1);
        if (!storage_.remove(e->id)) return refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the upload's files could not be removed");
        return sendText(c, r, MHD_HTTP_NO_CONTENT, "");
    }
    return refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "the tus endpoints take POST, HEAD, PATCH, DELETE and OPTIONS",
                  {{"Allow", "POST, GET, HEAD, PATCH, DELETE, OPTIONS"}});
}

}  // namespace server
