/*
 * Serves resumable uploads on the loopback address with libmicrohttpd, speaking the tus protocol,
 * plus a page and a download for a finished clip. libmicrohttpd calls onRequest() several times
 * per request: the headers of an upload PATCH go to patchBegin(), body pieces to handle(), and
 * other requests end in answer(). A Request carries the progress between these calls, and
 * onCompleted() settles and frees it. POST creates an entry, PATCH fills it from its current
 * offset, and only a complete entry can be viewed. The handlers use storage_ without a lock
 * because the daemon runs them on one thread.
 */
#include "sim/server/UploadServer.h"

#include "sim/server/AvatarImage.h"
#include "sim/upload/TusWire.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Both prefixes end in a slash, so what follows is the id; a path of /files without the slash gets
// 404.
constexpr const char* kFiles = "/files/";
constexpr const char* kPages = "/v/";

// A missing header and an empty one both give an empty string; where the difference matters,
// hasHeader() is asked first.
std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
}

bool hasHeader(MHD_Connection* c, const char* name) {
    return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name) != nullptr;
}

// Each input character is looked at once, so the ampersands written by the replacements are not
// escaped again.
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

}  // namespace

// Made on the first onRequest() call and deleted in onCompleted(). A non-empty id means an
// accepted PATCH still has to be committed and closed.
struct UploadServer::Request {
    bool started = false;
    // Once set, no second response may be queued; later calls only swallow the body.
    bool answered = false;
    // A PATCH that is writing: its upload, where it began and how much has come.
    std::string id;
    // from + received is the file position of the next piece and, at the end, the offset to
    // commit.
    std::int64_t from = 0, received = 0;
    int failStatus = 0;  // set when the body cannot be taken; answered at its end
};

// libmicrohttpd takes plain C callbacks, so these static functions turn cls back into the server
// that was given to MHD_start_daemon().
struct UploadServerGlue {
    static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char*, const char* data, std::size_t* size, void** state) {
        auto* self = static_cast<UploadServer*>(cls);
        auto* r = static_cast<UploadServer::Request*>(*state);
        if (!r) {
            // Headers only so far. A PATCH is judged now, so a refusal goes out before its body.
            *state = r = new UploadServer::Request;
            const std::string m = method ? method : "", u = url ? url : "";
            // Returning yes without a response makes libmicrohttpd call again, with the first
            // piece of the body or with size 0 if there is none; handle() takes over then.
            if (m != "PATCH" || !u.starts_with(kFiles)) return MHD_YES;
            r->started = true;
            return self->patchBegin(c, *r, u.substr(std::strlen(kFiles))) ? MHD_YES : MHD_NO;
        }
        return self->handle(c, *r, method ? method : "", url ? url : "", data, size) ? MHD_YES : MHD_NO;
    }
    static void onCompleted(void* cls, MHD_Connection*, void** state, MHD_RequestTerminationCode code) {
        auto* r = static_cast<UploadServer::Request*>(*state);
        if (!r) return;
        static_cast<UploadServer*>(cls)->finished(*r, code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
        delete r;
        *state = nullptr;
    }
};

namespace {

// Takes over resp: queueing adds libmicrohttpd's own reference, so ours is dropped here whether or
// not that worked, and callers must not touch resp afterwards.
bool send(MHD_Connection* c, unsigned status, MHD_Response* resp) {
    MHD_add_response_header(resp, "Tus-Resumable", TusWire::kVersion);
    MHD_add_response_header(resp, "Cache-Control", "no-store");
    MHD_add_response_header(resp, "X-Content-Type-Options", "nosniff");
    const MHD_Result ok = MHD_queue_response(c, status, resp);
    MHD_destroy_response(resp);
    return ok == MHD_YES;
}

bool sendText(MHD_Connection* c, unsigned status, const std::string& body = {},
              const char* type = "text/plain; charset=utf-8") {
    // Copied because body is often a temporary, gone before the bytes are sent.
    MHD_Response* resp = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                         MHD_RESPMEM_MUST_COPY);
    if (!body.empty()) MHD_add_response_header(resp, "Content-Type", type);
    return send(c, status, resp);
}

}  // namespace

UploadServer::UploadServer(const Options& options)
    : options_(options), storage_(options.directory, options.limits), avatar_(AvatarImage::png(80)) {}

std::unique_ptr<UploadServer> UploadServer::start(const Options& options, std::string* error) {
    std::unique_ptr<UploadServer> s(new UploadServer(options));
    if (!s->storage_.ready()) {
        if (error) *error = "cannot make the upload folder " + options.directory;
        return nullptr;
    }
    // Our own listening socket, so the port is known before the first request can ask for it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const int on = 1;
    // The calls run in order and stop at the first failure, leaving errno for the message, which
    // is built before close() can change it. With port 0 the system picks one, and getsockname()
    // puts the real number into addr.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // Set before the daemon starts, since its thread may serve a POST at once and that answer
    // needs baseURL().
    s->port_ = ntohs(addr.sin_port);
    // One internal polling thread and no pool, so callbacks do not overlap; more threads would
    // need locking around storage_. The port argument of 0 is ignored because a socket is given.
    // Options pass through C varargs without conversion to the expected type, hence 64u and the
    // size_t cast.
    s->daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr,
        &UploadServerGlue::onRequest, s.get(),
        MHD_OPTION_LISTEN_SOCKET, fd,
        MHD_OPTION_NOTIFY_COMPLETED, &UploadServerGlue::onCompleted, s.get(),
        MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, 64u,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(1) << 20,
        MHD_OPTION_END);
    if (!s->daemon_) {
        if (error) *error = "the HTTP server did not start on 127.0.0.1:" + std::to_string(s->port_);
        ::close(fd);
        return nullptr;
    }
    return s;
}

UploadServer::~UploadServer() {
    // The thread must stop first: callbacks and queued responses use storage_ and avatar_, which
    // are destroyed only after this body.
    if (daemon_) MHD_stop_daemon(daemon_);
}

std::string UploadServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

// A request without a body is answered on the first call. One with a body is answered on the call
// with size 0 that follows the last piece, even when the body is dropped.
int UploadServer::handle(MHD_Connection* c, Request& r, const std::string& method, const std::string& url,
                         const char* data, std::size_t* size) {
    if (!r.started) {
        r.started = true;
        if (*size == 0) {
            r.answered = true;
            return answer(c, r, method, url);
        }
    }
    if (*size > 0) {
        // A body: a PATCH being written, or one nobody asked for (dropped).
        if (!r.id.empty() && r.failStatus == 0) {
            // Example: length 100, offset 40, pieces of 30 and 40 bytes. The first fits in the 60
            // left and received becomes 30; the second exceeds the remaining 30, so failStatus
            // becomes 413 and none of it is written. Later pieces are skipped, and the end commits
            // 70.
            UploadStorage::Entry* e = storage_.find(r.id);
            if (!e) r.failStatus = MHD_HTTP_NOT_FOUND;
            else if (static_cast<std::int64_t>(*size) > e->length - r.from - r.received)
                r.failStatus = MHD_HTTP_CONTENT_TOO_LARGE;
            else if (!storage_.write(*e, r.from + r.received, data, *size))
                r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
            else r.received += static_cast<std::int64_t>(*size);
        }
        *size = 0;
        // The zero in *size says the whole piece was taken, written or not; otherwise
        // libmicrohttpd would hand the rest over again.
        return 1;
    }
    if (r.answered) return 1;
    r.answered = true;
    if (r.id.empty()) return answer(c, r, method, url);
    // The PATCH body is complete.
    UploadStorage::Entry* e = storage_.find(r.id);
    if (!e) return sendText(c, MHD_HTTP_NOT_FOUND);
    // Done after a failure too, so the pieces already written count and Upload-Offset tells the
    // client where to go on.
    const bool committed = storage_.commit(*e, r.from + r.received);
    const std::int64_t offset = e->offset;
    storage_.close(*e);
    // Cleared so that finished(), which runs later for this request, does not commit and close a
    // second time.
    r.id.clear();
    if (r.failStatus == 0 && !committed) r.failStatus = MHD_HTTP_INTERNAL_SERVER_ERROR;
    MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(resp, "Upload-Offset", std::to_string(offset).c_str());
    return send(c, r.failStatus ? r.failStatus : MHD_HTTP_NO_CONTENT, resp);
}

// Checks the headers and, if they pass, claims the entry for this request. busy is set last, so a
// refusal leaves the entry as it was. The order decides the status: a wrong offset gives 409 even
// when the upload is also busy.
int UploadServer::patchBegin(MHD_Connection* c, Request& r, const std::string& id) {
    auto refuse = [&](unsigned status) {
        r.answered = true;
        return sendText(c, status);
    };
    if (header(c, "Tus-Resumable") != TusWire::kVersion) return refuse(MHD_HTTP_PRECONDITION_FAILED);
    UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
    if (!e) return refuse(MHD_HTTP_NOT_FOUND);
    // The media type's parameters are allowed; the type itself is not negotiable.
    std::string type = header(c, "Content-Type");
    // Without a semicolon find() gives npos and substr() keeps everything. Spaces left before the
    // semicolon go too: "type ; a=1" becomes "type".
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (type != TusWire::kPatchType) return refuse(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
    const auto offset = TusWire::parseCount(header(c, "Upload-Offset"));
    if (!offset) return refuse(MHD_HTTP_BAD_REQUEST);
    if (*offset != e->offset) return refuse(MHD_HTTP_CONFLICT);
    if (e->busy) return refuse(MHD_HTTP_LOCKED);
    if (hasHeader(c, "Content-Length")) {
        const auto n = TusWire::parseCount(header(c, "Content-Length"));
        if (!n) return refuse(MHD_HTTP_BAD_REQUEST);
        // A chunked request has no Content-Length and passes this point unmeasured, so handle()
        // checks each piece as well.
        if (*n > e->length - e->offset) return refuse(MHD_HTTP_CONTENT_TOO_LARGE);
    }
    e->busy = true;
    r.id = id;
    r.from = e->offset;
    return 1;
}

// An empty id means no accepted PATCH is left to settle. Nothing here resets busy directly, so
// close() has to run on this path as well as at a normal end.
void UploadServer::finished(Request& r, bool completed) {
    // A PATCH cut off mid-body keeps what arrived, so the client resumes from there.
    if (r.id.empty()) return;
    if (UploadStorage::Entry* e = storage_.find(r.id)) {
        storage_.commit(*e, r.from + r.received);
        storage_.close(*e);
    }
    r.id.clear();
}

// The order of the tests matters: pages, OPTIONS and downloads come before the Tus-Resumable
// check, because a browser does not send that header. A PATCH under /files/ never gets here, as
// patchBegin() and handle() answer it.
int UploadServer::answer(MHD_Connection* c, Request&, const std::string& method, const std::string& url) {
    if (method == "GET" && url == "/avatar@2x.png") {
        // Not copied: the response points into avatar_, which must stay unchanged while the server
        // runs.
        MHD_Response* resp = MHD_create_response_from_buffer(avatar_.size(), avatar_.data(), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Content-Type", "image/png");
        return send(c, MHD_HTTP_OK, resp);
    }
    if (method == "GET" && url.starts_with(kPages)) {
        const std::string id = url.substr(std::strlen(kPages));
        UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
        if (!e || !e->complete()) return sendText(c, MHD_HTTP_NOT_FOUND, "no such clip\n");
        const auto t = e->metadata.find("title");
        // The title comes from the uploader's metadata and lands in the markup twice, so it is
        // escaped once here. The id goes in as it is, which relies on validId() having passed.
        const std::string title = escapeHtml(t == e->metadata.end() ? "Clip" : t->second);
        const std::string html =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
            "</title></head>\n<body style=\"background:#111;color:#eee;font-family:sans-serif\">\n<h1>" + title +
            "</h1>\n<p>by " + escapeHtml(options_.userName) + "</p>\n<video controls src=\"" + kFiles + id +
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
    if (method == "GET" && !id.empty()) {
        UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
        if (!e || !e->complete()) return sendText(c, MHD_HTTP_NOT_FOUND);
        const int fd = ::open(storage_.dataPath(id).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return sendText(c, MHD_HTTP_NOT_FOUND);
        // The response owns fd from here and closes it when destroyed, so no close() may follow.
        // The size promised is e->length, which is why an incomplete entry was turned away above.
        MHD_Response* resp = MHD_create_response_from_fd(static_cast<std::uint64_t>(e->length), fd);
        MHD_add_response_header(resp, "Content-Type", "video/mp4");
        return send(c, MHD_HTTP_OK, resp);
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
        auto metadata = TusWire::decodeMetadata(header(c, "Upload-Metadata"));
        if (!metadata) return sendText(c, MHD_HTTP_BAD_REQUEST, "Upload-Metadata is malformed\n");
        UploadStorage::CreateError why;
        UploadStorage::Entry* e = storage_.create(*length, std::move(*metadata), why);
        // why is read only on failure. A full server and a too long upload share status 413 and
        // differ only in the text.
        if (!e) {
            if (why == UploadStorage::CreateError::Disk) return sendText(c, MHD_HTTP_INTERNAL_SERVER_ERROR);
            return sendText(c, MHD_HTTP_CONTENT_TOO_LARGE,
                            why == UploadStorage::CreateError::Full ? "the server is full\n" : "too long\n");
        }
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Location", (uploadsURL() + e->id).c_str());
        MHD_add_response_header(resp, "Hovrex-Page-URL", (baseURL() + kPages + e->id).c_str());
        return send(c, MHD_HTTP_CREATED, resp);
    }
    UploadStorage::Entry* e = UploadStorage::validId(id) ? storage_.find(id) : nullptr;
    if (method == "HEAD") {
        if (!e) return sendText(c, MHD_HTTP_NOT_FOUND);
        MHD_Response* resp = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(resp, "Upload-Offset", std::to_string(e->offset).c_str());
        MHD_add_response_header(resp, "Upload-Length", std::to_string(e->length).c_str());
        return send(c, MHD_HTTP_OK, resp);
    }
    if (method == "DELETE") {
        if (!e) return sendText(c, MHD_HTTP_NOT_FOUND);
        // A PATCH looks its entry up again for each piece; removing it midway would turn the rest
        // of that upload into a 404.
        if (e->busy) return sendText(c, MHD_HTTP_LOCKED);
        storage_.remove(id);
        return sendText(c, MHD_HTTP_NO_CONTENT);
    }
    // With a matching Tus-Resumable, a GET without an id and a POST with one end here too.
    return sendText(c, MHD_HTTP_METHOD_NOT_ALLOWED);
}

}  // namespace sim
