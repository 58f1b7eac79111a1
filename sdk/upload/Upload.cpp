#include "sdk/upload/Upload.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "sdk/upload/GrowingFile.h"
#include "sdk/upload/PieceHasher.h"
#include "sdk/upload/TusChecksum.h"
#include "sdk/upload/TusClient.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdk {

struct Upload::Shared {
    UploadConfig config;
    std::string file;
    std::map<std::string, std::string> metadata;
    std::optional<std::string> resumeURL;
    std::vector<std::string> abandoned;  // uploads of earlier files, ended before this one starts
    std::shared_ptr<GrowingFile> growing;  // set: `file` is unused, this is followed
    std::atomic<bool> stop{false}, cancelled{false};
    // Only for the backoff wait, so that a stop ends it at once.
    std::mutex mutex;
    std::condition_variable wake;
};

namespace {

enum class Outcome { Done, Retry, Fail, Stopped };

struct Result {
    Outcome outcome;
    std::string why;
    long status = 0;
    bool again = false;  // the followed file was begun anew: a fresh upload, at once
};

Result classify(const TusResponse& r, const char* what) {
    const std::string step = what;
    if (r.status == 0) return {Outcome::Retry, step + ": " + (r.timedOut ? "timed out (" + r.error + ")" : r.error)};
    const std::string code = step + ": the server answered " + std::to_string(r.status);
    // 460: the bytes did not arrive as sent (their checksum differs); sent again.
    if (r.status == 409 || r.status == 423 || r.status == 429 || r.status == 460 || r.status >= 500)
        return {Outcome::Retry, code, r.status};
    return {Outcome::Fail, code, r.status};
}

// The configured headers as request lines.
std::vector<std::string> headerLines(const UploadConfig& config) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : config.headers) lines.push_back(name + ": " + value);
    return lines;
}

// The worker's side: everything it reports goes through `post` to the main thread.
class Worker {
public:
    using Post = std::function<void(std::function<void(Upload::Events&)>)>;
    // With checksums a PATCH's body is kept by the server only whole, once checked: pieces of
    // at most this size bound what a failed check sends again.
    static constexpr std::int64_t kCheckedChunkBytes = 16 << 20;
    // How far the hashing may run ahead of the sending: enough to keep ahead of the link, little
    // enough that a long clip's next pieces are still cached when they are sent.
    static constexpr std::int64_t kHashAheadBytes = 64 << 20;

    Worker(Upload::Shared& s, Post post)
        : s_(s),
          post_(std::move(post)),
          client_(s.config.stallSeconds, s.stop, s.config.maxBytesPerSecond, s.config.requestSeconds, s.config.headersForRequest) {
        client_.setHeaders(headerLines(s.config));
    }

    void run() {
        if (const std::string problem = Upload::headerProblem(s_.config); !problem.empty()) {
            end(false, false, problem);
            return;
        }
        for (const auto& url : s_.abandoned) abandon(url);
        if (s_.growing) {
            length_ = -1;  // known once the file has ended
        } else {
            fd_ = ::open(s_.file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
                end(false, false, "cannot read the clip " + s_.file);
                return;
            }
            length_ = st.st_size;
        }
        url_ = s_.resumeURL;
        if (url_ && !s_.config.followOtherHosts && !TusResponse::sameOrigin(s_.config.endpoint, *url_))
            url_.reset();  // kept from another server: this one starts afresh
        std::mt19937_64 random{std::random_device{}()};
        int failures = 0;
        // When the run of 423 answers began; none while the upload is not locked.
        std::chrono::steady_clock::time_point lockedSince{};
        bool locked = false;
        int lockTries = 0;
        while (true) {
            const std::int64_t before = offset_;
            Result r = attempt();
            while (r.again && !s_.stop) r = attempt();
            if (r.outcome == Outcome::Retry && s_.stop) r.outcome = Outcome::Stopped;
            if (r.outcome == Outcome::Done) {
                progress(length_, true);
                if (sentBytes_ >= kMeasuredBytes && sendSeconds_ > 0)
                    post_([rate = static_cast<double>(sentBytes_) / sendSeconds_](Upload::Events& e) {
                        if (e.measured) e.measured(rate);
                    });
                end(true, false, "");
                return;
            }
            if (r.outcome == Outcome::Stopped) {
                if (s_.cancelled) {
                    if (url_) terminate(*url_);
                    end(false, true, "cancelled");
                }
                return;
            }
            if (r.outcome == Outcome::Fail) {
                // Refused for good: the server's copy would only hold room until it expires.
                if (url_) abandon(*url_);
                end(false, false, r.why);
                return;
            }
            if (offset_ > before) failures = 0;  // it moved: a fresh run of tries
            // A stalled request's lock is the server's to end; waiting it out is no failure.
            const auto now = std::chrono::steady_clock::now();
            if (r.status == 423 && !locked) lockedSince = now;
            locked = r.status == 423;
            const bool waitingForLock =
                locked && now - lockedSince < std::chrono::duration<double>(s_.config.lockWaitSeconds);
            if (waitingForLock) ++lockTries;
            else lockTries = 0;
            if (!waitingForLock && ++failures >= s_.config.maxTries) {
                end(false, false, r.why + " (gave up after " + std::to_string(failures) + " tries)");
                return;
            }
            const double cap = std::min(s_.config.backoffMaxSeconds, s_.config.backoffSeconds * std::ldexp(1.0, std::max(1, failures + lockTries) - 1));
            const double wait = cap * std::uniform_real_distribution<double>(0.5, 1.0)(random);
            std::unique_lock lock(s_.mutex);
            s_.wake.wait_for(lock, std::chrono::duration<double>(wait), [&] { return s_.stop.load(); });
        }
    }

    ~Worker() {
        hasher_.reset();  // it reads fd_
        if (fd_ >= 0 && !s_.growing) ::close(fd_);  // a followed file's is its own
    }

private:
    // What the followed file holds past `have` (waiting for it); false once it failed or was
    // begun anew, with `r` telling which.
    bool follow(std::int64_t have, Result& r) {
        const GrowingFile::State f = s_.growing->wait(generation_, have, s_.stop);
        if (s_.stop) {
            r = {Outcome::Stopped, ""};
            return false;
        }
        if (!f.failure.empty()) {
            r = {Outcome::Fail, "the clip was not made: " + f.failure};
            return false;
        }
        if (f.generation != generation_) {
            // Bytes already sent belong to the file's earlier start: that upload is void.
            if (url_ && generation_ > 0) terminate(*url_);
            if (generation_ > 0) url_.reset();
            generation_ = f.generation;
            hasher_.reset();  // it read the earlier start's file
            fd_ = f.fd;
            offset_ = 0;
            length_ = -1;
            r = {Outcome::Retry, "the clip is written anew", 0, true};
            return false;
        }
        available_ = f.written;
        if (f.ended) length_ = f.written;
        return true;
    }

    // A followed file that fell short under a read was begun anew: a new upload, at once.
    Result rereadOrFail(const std::string& why) const {
        if (s_.growing && s_.growing->generation() != generation_) return {Outcome::Retry, "the clip is written anew", 0, true};
        return {Outcome::Fail, why};
    }

    Result attempt() {
        Result held;
        if (s_.growing && !follow(-1, held)) return held;
        if (url_) {
            const TusResponse h = client_.head(*url_);
            if (s_.stop) return {Outcome::Stopped, ""};
            if (h.status == 404 || h.status == 410) {
                url_.reset();  // the server no longer has it: start again
            } else if (h.status >= 200 && h.status < 300) {
                if (!h.offset || h.badHeader) return {Outcome::Fail, "resume: the server sent no usable Upload-Offset"};
                lengthDeferred_ = !h.length;
                if (h.length && *h.length != length_) {
                    // Another file's upload: ended when it never finished (a finished one may
                    // be shared), and a new one made.
                    if (*h.offset < *h.length) terminate(*url_);
                    url_.reset();
                } else if (*h.offset > (length_ >= 0 ? length_ : available_)) {
                    return {Outcome::Fail, "resume: the server claims more bytes than the clip has"};
                } else {
                    offset_ = *h.offset;
                }
            } else {
                return classify(h, "resume");
            }
        }
        if (!url_) {
            offset_ = 0;
            // The first piece is hashed while the upload is made.
            if (s_.config.checksums && length_ >= 0 && (!hasher_ || hasher_->at() != 0)) hashFrom(0);
            const TusResponse c = client_.create(s_.config.endpoint, length_, s_.metadata);
            lengthDeferred_ = length_ < 0;
            if (s_.stop) return {Outcome::Stopped, ""};
            if (c.status != 201) return c.status >= 200 && c.status < 300 ? Result{Outcome::Fail, "create: unexpected answer " + std::to_string(c.status)} : classify(c, "create");
            const auto url = c.location ? TusResponse::resolve(s_.config.endpoint, *c.location) : std::nullopt;
            if (!url) return {Outcome::Fail, "create: the server gave no usable Location"};
            if (!s_.config.followOtherHosts && !TusResponse::sameOrigin(s_.config.endpoint, *url))
                return {Outcome::Fail, "create: the server put the upload at " + *url + ", another address than " +
                                           s_.config.endpoint + "; not followed"};
            url_ = url;
            page_ = c.pageURL ? TusResponse::resolve(*url_, *c.pageURL) : std::nullopt;
            prepared_ = false;
        }
        if (!prepared_) {
            prepared_ = true;
            post_([url = *url_, page = page_](Upload::Events& e) {
                if (e.prepared) e.prepared(url, page);
            });
        }
        acknowledge();
        const std::int64_t chunk = std::max<std::int64_t>(
            1, s_.config.checksums ? std::min(s_.config.chunkBytes, kCheckedChunkBytes) : s_.config.chunkBytes);
        // A followed file's length is declared by the PATCH that ends it, or by an empty one.
        while (offset_ < length_ || length_ < 0 || lengthDeferred_) {
            if (const std::int64_t want = std::min(kFollowedPieceBytes, chunk); s_.growing && length_ < 0 && available_ - offset_ < want) {
                Result r;
                if (!follow(offset_ + want - 1, r)) return r;
                if (length_ < 0 && available_ - offset_ < want) continue;
            }
            // Once the length is known the pieces are cut and hashed ahead; a growing file's next
            // piece is not there yet, so it is hashed when it is due.
            if (s_.config.checksums && length_ >= 0 && offset_ < length_ && (!hasher_ || hasher_->at() != offset_))
                hashFrom(offset_);
            const std::int64_t at = offset_;
            std::int64_t n = std::min(chunk, (length_ >= 0 ? length_ : available_) - at);
            std::string sum;
            if (hasher_ && length_ >= 0 && n > 0) {
                const PieceHasher::Piece piece = hasher_->next();
                if (s_.stop) return {Outcome::Stopped, ""};
                if (piece.checksum.empty() || piece.at != at) return rereadOrFail("send: the clip could not be read");
                n = piece.size;
                sum = piece.checksum;
            } else if (s_.config.checksums && n > 0) {
                sum = checksum(at, n);
                if (sum.empty()) return rereadOrFail("send: the clip could not be read");
            }
            const bool declares = lengthDeferred_ && length_ >= 0 && at + n == length_;
            if (declares) client_.declareLength(length_);
            const auto sendStart = std::chrono::steady_clock::now();
            const TusResponse p = client_.patch(*url_, fd_, at, n, [&](std::int64_t sent) { progress(at + sent, false); }, sum);
            if (s_.stop) return {Outcome::Stopped, ""};
            if (p.status == 0 && s_.growing && s_.growing->generation() != generation_) return rereadOrFail("");
            if (p.status != 204 && p.status != 200) return classify(p, "send");
            if (!p.offset || p.badHeader) return {Outcome::Fail, "send: the server sent no usable Upload-Offset"};
            if (s_.growing && s_.growing->generation() != generation_) return {Outcome::Retry, "the clip is written anew", 0, true};
            if (declares) lengthDeferred_ = false;
            if (n == 0 && *p.offset == at) continue;
            if (*p.offset < at || *p.offset > at + n)
                return {Outcome::Fail, "send: the server acknowledged " + std::to_string(*p.offset) + " bytes after " +
                                           std::to_string(at) + " + " + std::to_string(n) + " sent"};
            if (*p.offset == at) return {Outcome::Retry, "send: the server took no byte"};
            sentBytes_ += *p.offset - at;
            sendSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - sendStart).count();
            offset_ = *p.offset;
            acknowledge();
        }
        return {Outcome::Done, ""};
    }

    void hashFrom(std::int64_t at) {
        hasher_.reset();  // its thread ends before the next one reads
        hasher_ = std::make_unique<PieceHasher>(fd_, at, length_, std::min(s_.config.chunkBytes, kCheckedChunkBytes),
                                                kHashAheadBytes, s_.stop);
    }

    void acknowledge() {
        post_([offset = offset_](Upload::Events& e) {
            if (e.acknowledged) e.acknowledged(offset);
        });
    }

    void progress(std::int64_t bytes, bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastNotice_ < std::chrono::duration<double>(s_.config.noticeInterval)) return;
        lastNotice_ = now;
        post_([bytes](Upload::Events& e) {
            if (e.progress) e.progress(bytes);
        });
    }

    void end(bool ok, bool cancelled, std::string why) {
        post_([ok, cancelled, why = std::move(why)](Upload::Events& e) {
            if (e.ended) e.ended(ok, cancelled, why);
        });
    }

    // Ends an upload on the server, once, whatever it answers: a server that cannot be reached
    // lets the upload expire instead.
    void terminate(const std::string& url) {
        const std::atomic<bool> never{false};
        TusClient client(s_.config.stallSeconds, never, 0, std::min(10.0, s_.config.requestSeconds), s_.config.headersForRequest);
        client.setHeaders(headerLines(s_.config));
        client.terminate(url);
    }

    // Ends an upload we no longer send, unless it finished (its clip may be shared by now).
    void abandon(const std::string& url) {
        const std::atomic<bool> never{false};
        TusClient client(s_.config.stallSeconds, never, 0, std::min(10.0, s_.config.requestSeconds), s_.config.headersForRequest);
        client.setHeaders(headerLines(s_.config));
        const TusResponse h = client.head(url);
        if (h.status >= 200 && h.status < 300 && h.offset && !(h.length && *h.offset >= *h.length)) terminate(url);
    }

    // The Upload-Checksum value of [at, at + n) of the clip; empty when it cannot be read.
    std::string checksum(std::int64_t at, std::int64_t n) const {
        auto sum = TusChecksum::make("sha1");
        std::vector<char> buffer(1 << 20);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(n, buffer.size())), at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {};
            sum->add(buffer.data(), static_cast<std::size_t>(got));
            at += got;
            n -= got;
        }
        return sum->header();
    }

    // Bytes a followed file should have past the last sent before the next PATCH: each costs a
    // round trip and a flush on the server.
    static constexpr std::int64_t kFollowedPieceBytes = 1 << 20;
    // Fewer bytes than this tell more of the round trips than of the uplink.
    static constexpr std::int64_t kMeasuredBytes = 4 << 20;

    Upload::Shared& s_;
    Post post_;
    TusClient client_;
    int fd_ = -1;
    std::unique_ptr<PieceHasher> hasher_;  // with checksums and a known length: the pieces, cut and hashed ahead
    // length_ < 0: a followed file not ended yet, of which available_ bytes are written.
    std::int64_t length_ = 0, offset_ = 0, available_ = 0;
    int generation_ = 0;  // of the followed file, as sent
    std::int64_t sentBytes_ = 0;  // acknowledged, over sendSeconds_ in PATCHes
    double sendSeconds_ = 0;
    bool lengthDeferred_ = false;  // the server waits for the length
    std::optional<std::string> url_, page_;
    bool prepared_ = false;
    std::chrono::steady_clock::time_point lastNotice_{};
};

}  // namespace

Upload::Upload(const UploadConfig& config, Events events)
    : shared_(std::make_shared<Shared>()), events_(std::move(events)) {
    shared_->config = config;
}

std::string Upload::headerProblem(const UploadConfig& config) {
    // The protocol's own headers and those libcurl sets from the request.
    static const char* const reserved[] = {"tus-resumable", "upload-offset", "upload-length", "upload-metadata",
                                           "upload-defer-length", "upload-checksum", "content-type", "content-length", "host",
                                           "expect", "transfer-encoding", "connection"};
    for (const auto& [name, value] : config.headers) {
        if (name.empty()) return "a request header has no name";
        for (const unsigned char ch : name)
            if (ch <= 32 || ch >= 127 || std::string_view("\"(),/:;<=>?@[\\]{}").find(char(ch)) != std::string_view::npos)
                return "the request header name \"" + name + "\" is not an HTTP token";
        std::string lower(name);
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const char* r : reserved)
            if (lower == r) return "the request header " + name + " is set by the upload itself";
        for (const unsigned char ch : value)
            if ((ch < 32 && ch != '\t') || ch == 127)
                return "the request header " + name + " has a control character in its value";
    }
    return {};
}

std::shared_ptr<Upload> Upload::create(const UploadConfig& config, Events events, std::vector<std::string> abandoned,
                                       const std::optional<std::string>& resumeURL) {
    auto up = std::make_shared<Upload>(config, std::move(events));
    for (auto& url : abandoned)
        if (url != resumeURL && (config.followOtherHosts || TusResponse::sameOrigin(config.endpoint, url)))
            up->shared_->abandoned.push_back(std::move(url));
    return up;
}

std::shared_ptr<Upload> Upload::start(const UploadConfig& config, const std::string& file,
                                      std::map<std::string, std::string> metadata,
                                      std::optional<std::string> resumeURL, Events events,
                                      std::vector<std::string> abandoned) {
    auto up = create(config, std::move(events), std::move(abandoned), resumeURL);
    up->shared_->file = file;
    up->shared_->metadata = std::move(metadata);
    up->shared_->resumeURL = std::move(resumeURL);
    launch(up);
    return up;
}

std::shared_ptr<Upload> Upload::follow(const UploadConfig& config, std::shared_ptr<GrowingFile> file,
                                       std::map<std::string, std::string> metadata, Events events,
                                       std::vector<std::string> abandoned) {
    auto up = create(config, std::move(events), std::move(abandoned), std::nullopt);
    up->shared_->growing = std::move(file);
    up->shared_->metadata = std::move(metadata);
    launch(up);
    return up;
}

void Upload::launch(const std::shared_ptr<Upload>& up) {
    up->running_ = true;
    std::weak_ptr<Upload> weak = up;
    auto post = [weak](std::function<void(Events&)> report) {
        fnd::DispatchQueue::main().async([weak, report = std::move(report)] {
            auto self = weak.lock();
            if (!self) return;
            // A copy: the report may drop the upload's last owner other than `self`.
            Events events = self->events_;
            report(events);
        });
    };
    up->thread_ = fnd::Thread::create([shared = up->shared_, post, weak](fnd::Thread&) {
        Worker(*shared, post).run();
        fnd::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->running_ = false;
        });
    });
    up->thread_->start();
}

Upload::~Upload() {
    {
        std::lock_guard lock(shared_->mutex);  // so the wait cannot miss the wake-up
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (thread_) thread_->join();
}

void Upload::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
        shared_->stop = true;
    }
    shared_->wake.notify_all();
}

}  // namespace sdk
