// The time from the press of OK to a share page whose video plays its first picture: the edited
// clip's export, its upload, and the page opened in headless chromium, end to end. The upload
// goes to the embedded server (its own process, storing in memory) through a throttle in this
// bench that limits the uplink (client to server) to 10 and to 50 Mbit/s; the page and its video
// come back unthrottled. Each clip (1080p60 and 4K30 at a phone recorder's bit rate) is trimmed
// 5.5..25.5 s with no commentary, with a voice, and with a face.
//   ours  sdk::ClipExporter and sdk::Upload (tus) sending the export as it is written, in a fresh process
//         the pictures cut, or encoded again when sdk::UplinkChoice says so for the uplink the last
//         upload at that uplink measured (none for the first: the cut); "enc" counts those runs
//   peer  what a developer would write: the ffmpeg command line's export at x264 veryfast CRF 23
//         (the same trim, the voice mixed or the face laid over the corner), then a tus upload
//         with curl (creation, then one PATCH of the file), each a fresh process
// Both are timed from their first process's start to the browser's "played"; the browser is
// started once, before, and opens each page in a fresh tab. Every process (ours, the peers, the
// server, the browser) runs on the cores this bench was given. Goals: ours >= 2x ahead of the peer
// without commentary and with a voice, >= 1.25x with a face, at both uplinks.
//   bench_time_to_page [--reps=N] [--only=TEXT (rows whose name holds it)]
#include "bench/BenchProcess.h"
#include "bench/VoiceStandIn.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/RunLoop.h"
#include "programs/server/UploadServer.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/media/X264Setup.h"
#include "sdk/share/UplinkChoice.h"
#include "sdk/upload/GrowingFile.h"
#include "sdk/upload/Upload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTrimStart = 5.5, kTrimEnd = 25.5;
constexpr int kVoice = 2, kFace = 1;

// ---- children

using bench::Child;
using bench::launch;
using bench::readLine;

bool finished(Child& c) {
    if (c.in >= 0) ::close(c.in);
    if (c.out >= 0) ::close(c.out);
    c.in = c.out = -1;
    int st = 0;
    ::waitpid(c.pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// ---- the uplink: a TCP relay whose client-to-server bytes pass at a set rate

class Throttle {
public:
    Throttle(std::uint16_t serverPort, double bitsPerSecond) : server_(serverPort), rate_(bitsPerSecond / 8) {}
    // Ends every relay still open (a browser keeps its connections alive) and waits for them.
    ~Throttle() {
        stop_ = true;
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (accepter_.joinable()) accepter_.join();
        if (listener_ >= 0) ::close(listener_);
        std::vector<std::thread> relays;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [a, b] : open_) {
                ::shutdown(a, SHUT_RDWR);
                ::shutdown(b, SHUT_RDWR);
            }
            relays.swap(relays_);
        }
        for (auto& t : relays) t.join();
    }
    // Listens on a port of as many digits as the server's, so that the server's own URLs in
    // its answers can be rewritten to this relay in place (no length changes).
    bool start() {
        const std::size_t digits = std::to_string(server_).size();
        for (int tries = 0; tries < 64; ++tries) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(s, 64) != 0) {
                if (s >= 0) ::close(s);
                return false;
            }
            port_ = ntohs(a.sin_port);
            if (std::to_string(port_).size() == digits) {
                listener_ = s;
                accepter_ = std::thread([this] { acceptLoop(); });
                return true;
            }
            ::close(s);
        }
        return false;
    }
    std::uint16_t port() const { return port_; }

private:
    void acceptLoop() {
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(server_);
            if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                if (upstream >= 0) ::close(upstream);
                continue;
            }
            // Each direction on its own thread; the second to end closes both sockets.
            auto ends = std::make_shared<std::atomic<int>>(0);
            auto done = [this, client, upstream, ends] {
                if (ends->fetch_add(1) == 1) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    open_.erase({client, upstream});
                    ::close(client);
                    ::close(upstream);
                }
            };
            std::lock_guard<std::mutex> lock(mutex_);
            open_.insert({client, upstream});
            relays_.emplace_back([this, client, upstream, done] {
                pump(client, upstream, true);
                done();
            });
            relays_.emplace_back([this, client, upstream, done] {
                pump(upstream, client, false);
                done();
            });
        }
    }
    // Waits until `bytes` more may go up: the uplink sends at rate_, whatever the connection.
    void pace(std::size_t bytes) {
        Clock::time_point at;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto now = Clock::now();
            if (next_ < now) next_ = now;
            at = next_;
            next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / rate_));
        }
        std::this_thread::sleep_until(at);
    }
    void pump(int from, int to, bool up) {
        const std::string serverText = "127.0.0.1:" + std::to_string(server_);
        const std::string relayText = "127.0.0.1:" + std::to_string(port_);
        std::vector<char> buf(16 * 1024);
        std::string held;  // answers: the tail a URL could straddle
        for (;;) {
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            if (up) {
                pace(static_cast<std::size_t>(n));
                if (!sendAll(to, buf.data(), static_cast<std::size_t>(n))) break;
                continue;
            }
            held.append(buf.data(), static_cast<std::size_t>(n));
            for (std::size_t at = held.find(serverText); at != std::string::npos; at = held.find(serverText, at))
                held.replace(at, serverText.size(), relayText);
            // Held back: only a tail that could begin the server's address (a kept-alive answer's
            // last bytes must go at once).
            std::size_t keep = 0;
            for (std::size_t k = std::min(held.size(), serverText.size() - 1); k > 0 && keep == 0; --k)
                if (held.compare(held.size() - k, k, serverText, 0, k) == 0) keep = k;
            if (!sendAll(to, held.data(), held.size() - keep)) break;
            held.erase(0, held.size() - keep);
        }
        if (!up && !held.empty()) sendAll(to, held.data(), held.size());
        ::shutdown(to, SHUT_WR);
    }
    static bool sendAll(int fd, const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    std::uint16_t server_, port_ = 0;
    double rate_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accepter_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::set<std::pair<int, int>> open_;  // the sockets of relays not yet ended
    Clock::time_point next_{};
};

// ---- the children

int serve(const std::string& dir) {
    server::UploadServer::Options o;
    o.directory = dir;
    o.limits.maxUploadLength = std::int64_t(4) << 30;
    o.limits.maxTotalBytes = std::int64_t(1) << 50;
    auto server = server::UploadServer::start(o);
    if (!server) return 1;
    std::printf("%u\n", server->port());
    std::fflush(stdout);
    char b;
    while (::read(0, &b, 1) > 0) {}
    return 0;
}

sdk::ClipExporter::Request requestFor(const std::string& clip, int kind, const std::string& comment,
                                      const std::string& out) {
    sdk::ClipExporter::Request r;
    r.clip = clip;
    r.hasTrim = true;
    r.trimStart = kTrimStart;
    r.trimEnd = kTrimEnd;
    r.commentType = kind;
    r.commentPath = comment;
    r.output = out;
    return r;
}

// Ours: the export, its upload sending the file as it is written (as the share session does when
// the upload is asked for while the export begun at OK runs); prints the page's URL.
// `uplink`: the bytes a second the last upload measured (0: none yet), which decides, as in the
// share session, whether the pictures are cut or encoded again. Prints the page's URL, the
// export's bytes, what this upload measured and whether it encoded.
int ours(const std::string& clip, int kind, const std::string& comment, const std::string& endpoint,
         const std::string& out, double uplink) {
    auto file = std::make_shared<sdk::GrowingFile>();
    sdk::ClipExporter::Request request = requestFor(clip, kind, comment, out);
    const bool encode = kind != kFace && sdk::UplinkChoice::chooseFor(clip, kTrimEnd - kTrimStart, uplink).encode;
    request.keepPictures = !encode;
    request.writing = [file](const std::string& path) { file->begin(path); };
    std::string error;
    std::thread exporter([&] {
        if (sdk::ClipExporter::run(request, &error)) file->finish();
        else file->fail(error);
    });
    sdk::UploadConfig c;
    c.endpoint = endpoint;
    std::optional<std::string> page;
    bool ended = false, ok = false;
    double measured = 0;
    sdk::Upload::Events e;
    e.prepared = [&](const std::string&, const std::optional<std::string>& p) { page = p; };
    e.measured = [&](double rate) { measured = rate; };
    e.ended = [&](bool succeeded, bool, const std::string& why) {
        ended = true;
        ok = succeeded;
        if (!ok) std::fprintf(stderr, "upload failed: %s\n", why.c_str());
    };
    auto up = sdk::Upload::follow(c, file, {{"filename", "clip.mp4"}}, e);
    fnd::RunLoop::main().runUntil([&] { return ended; }, 3600);
    exporter.join();
    if (!ok || !page) return 1;
    std::printf("%s %lld %.0f %d\n", page->c_str(), static_cast<long long>(fs::file_size(out)), measured, encode ? 1 : 0);
    return 0;
}

// ---- the peer's command lines

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

std::vector<std::string> peerExport(const std::string& clip, int kind, const std::string& comment, int height,
                                    const std::string& out) {
    const sdk::X264Setup x = sdk::X264Setup::exported();  // veryfast CRF 23
    std::vector<std::string> a{"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", num(kTrimStart), "-i", clip};
    if (kind == kVoice) {
        a.insert(a.end(), {"-i", comment, "-filter_complex",
                           "[0:a]volume=0.5[g];[1:a]aresample=44100,pan=stereo|c0=c0|c1=c0[c];[g][c]amix=inputs=2:"
                           "duration=first:normalize=0[a]",
                           "-map", "0:v", "-map", "[a]"});
    } else if (kind == kFace) {
        const int side = static_cast<int>(std::lround(height * 90.0 / 320 / 2)) * 2;
        const int margin = static_cast<int>(std::lround(height * 5.0 / 320));
        const std::string s = std::to_string(side), m = std::to_string(margin);
        a.insert(a.end(), {"-i", comment, "-filter_complex",
                           "[1:v]scale=" + s + ":" + s + "[f];[0:v][f]overlay=W-w-" + m + ":H-h-" + m +
                               ":eof_action=pass[v];[0:a][1:a]amix=inputs=2:duration=first:normalize=0[a]",
                           "-map", "[v]", "-map", "[a]"});
    }
    a.insert(a.end(), {"-t", num(kTrimEnd - kTrimStart), "-c:v", "libx264", "-preset", x.preset, "-crf",
                       std::to_string(x.crf), "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-movflags",
                       "+faststart", out});
    return a;
}

// Runs argv pinned, its stdout into `output`; true when it exits 0.
bool capture(const std::vector<std::string>& argv, std::string* output) {
    Child c = launch(argv);
    if (c.pid < 0) return false;
    ::close(c.in);
    c.in = -1;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(c.out, buf, sizeof buf)) > 0) output->append(buf, static_cast<std::size_t>(n));
    ::close(c.out);
    int st = 0;
    ::waitpid(c.pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::string header(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string want = name;
    for (char& ch : want) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t at = lower.find("\n" + want + ":");
    if (at == std::string::npos) return "";
    std::size_t from = at + want.size() + 2;
    while (from < head.size() && head[from] == ' ') ++from;
    const std::size_t end = head.find_first_of("\r\n", from);
    return head.substr(from, end - from);
}

// ---- inputs

struct Clip {
    const char* name;
    const char* file;
    int height;
};

struct Row {
    const char* name;
    int kind;
    double goal;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--serve") return serve(args[1]);
    if (args.size() == 7 && args[0] == "--ours")
        return ours(args[1], std::atoi(args[2].c_str()), args[3], args[4], args[5], std::atof(args[6].c_str()));
    int reps = 1;
    std::string only;
    for (const auto& a : args) {
        if (a.rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(a.c_str() + 7));
        if (a.rfind("--only=", 0) == 0) only = a.substr(7);
    }
    const std::string self = bench::selfDir() + "/bench_time_to_page";
    const std::string clips = bench::selfDir() + "/clips";
    const std::string source = bench::selfDir() + "/../../..";  // build/bench/bench in the source tree
    const std::string browserPeer = source + "/build/browser-peer";
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    auto pin = [&](std::vector<std::string> a) { return bench::pinned(cores, std::move(a)); };
    bench::Goals goals("time to page");
    // Debian names it chromium, others chromium-browser.
    const std::string chromium = fnd::ProcessInfo::executableOnPath({"chromium", "chromium-browser"});
    if (::access((browserPeer + "/node_modules/puppeteer-core").c_str(), R_OK) != 0 || chromium.empty()) {
        goals.error("no chromium or puppeteer-core in " + browserPeer + " (./hovrex test installs it)");
        return goals.finish();
    }
    char tmpl[] = "/tmp/hovrex-page-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const std::string tmp = tmpl;
    const bool shm = ::access("/dev/shm", W_OK) == 0;
    const std::string store = (shm ? std::string("/dev/shm") : tmp) + "/hovrex-page-server-" + std::to_string(getpid());
    fs::create_directories(store);
    const std::string voice = tmp + "/voice.caf", face = tmp + "/face.mp4";
    std::string ignored;
    if (!bench::writeVoice(voice, kTrimEnd - kTrimStart) ||
        !capture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=480x480:r=30:d=20", "-f",
                  "lavfi", "-i", "sine=f=600:d=20", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-ac", "1", face},
                 &ignored)) {
        goals.error("the commentaries could not be made");
        return goals.finish();
    }

    Child server = launch(pin({self, "--serve", store}));
    const int serverPort = std::atoi(readLine(server.out).c_str());
    Child browser = launch(pin({"node", source + "/bench/page-play.js", browserPeer, chromium, tmp + "/profile"}));
    if (serverPort <= 0 || readLine(browser.out) != "ready") {
        goals.error("the server or the browser did not start");
        return goals.finish();
    }
    // The page in the browser: its time to the first picture, or a negative number.
    auto play = [&](const std::string& page) {
        const std::string msg = page + "\n";
        if (::write(browser.in, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return -1.0;
        const std::string answer = readLine(browser.out);
        if (answer.rfind("played ", 0) != 0) {
            std::fprintf(stderr, "the page did not play: %s\n", answer.c_str());
            return -1.0;
        }
        return std::atof(answer.c_str() + 7) / 1000;
    };

    std::printf("time to page: trim %.1f..%.1f s; ours %s (a face: %s) sent as written; peer ffmpeg %s CRF %d then "
                "curl (tus creation + one PATCH)\n", kTrimStart, kTrimEnd, "cut where it can, encoded again where the measured uplink says it pays",
                sdk::X264Setup::exportedWithFace().describe().c_str(), sdk::X264Setup::exported().preset.c_str(),
                sdk::X264Setup::exported().crf);
    std::printf("every process on cores %s (%d); uplink throttled in the bench, page and video unthrottled; median of %d\n\n",
                cores.c_str(), ncores, reps);
    std::printf("%-22s %-10s %8s %9s %9s %9s %9s %9s %7s  %s\n", "time to page", "uplink", "pictures", "ours s", "MB", "peer s",
                "MB", "page s", "ratio", "goal");
    const Clip inputs[] = {{"1080p60", "play_1080p60.mp4", 1080}, {"2160p30", "play_2160p30.mp4", 2160}};
    const Row rows[] = {{"no commentary", 0, 2.0}, {"voice", kVoice, 2.0}, {"face", kFace, 1.25}};
    const double uplinks[] = {10e6, 50e6};
    // What the last upload at each uplink measured, as a host keeps it: the first run at an
    // uplink has none and keeps the cut.
    std::map<double, double> kept;
    for (const Clip& clip : inputs) {
        const std::string path = clips + "/" + clip.file;
        for (const Row& row : rows) {
            const std::string label = std::string(clip.name) + " " + row.name;
            if (!only.empty() && label.find(only) == std::string::npos) continue;
            if (::access(path.c_str(), R_OK) != 0) {
                goals.error(label + ": the clip " + path + " is missing (build bench_clips)");
                continue;
            }
            const std::string comment = row.kind == kVoice ? voice : row.kind == kFace ? face : "";
            for (const double uplink : uplinks) {
                Throttle throttle(static_cast<std::uint16_t>(serverPort), uplink);
                if (!throttle.start()) {
                    goals.error("the throttle did not start");
                    continue;
                }
                const std::string endpoint = "http://127.0.0.1:" + std::to_string(throttle.port()) + "/files/";
                std::vector<double> oursT, peerT, pageT;
                double oursMb = 0, peerMb = 0;
                int encoded = 0;
                bool ok = true;
                for (int r = 0; r < reps && ok; ++r) {
                    // Ours: from its process's start to the page's first picture.
                    const std::string out = tmp + "/ours.mp4";
                    fs::remove(out);
                    auto t0 = Clock::now();
                    Child c = launch(pin({self, "--ours", path, std::to_string(row.kind), comment, endpoint, out,
                                          std::to_string(kept[uplink])}));
                    const std::string line = readLine(c.out);
                    const bool made = finished(c);
                    const std::size_t space = line.find(' ');
                    const double page = made && space != std::string::npos ? play(line.substr(0, space)) : -1;
                    if (page < 0) {
                        ok = false;
                        break;
                    }
                    oursT.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                    pageT.push_back(page);
                    {
                        std::istringstream rest(line.substr(space + 1));
                        double bytes = 0, rate = 0;
                        int enc = 0;
                        rest >> bytes >> rate >> enc;
                        oursMb = bytes / 1e6;
                        if (rate > 0) kept[uplink] = rate;
                        encoded += enc;
                    }
                    // The peer: ffmpeg's export, curl's creation and PATCH, the same page.
                    const std::string peerOut = tmp + "/peer.mp4";
                    fs::remove(peerOut);
                    t0 = Clock::now();
                    std::string head;
                    if (!capture(pin(peerExport(path, row.kind, comment, clip.height, peerOut)), &ignored) ||
                        !capture(pin({"curl", "-s", "-D", "-", "-o", "/dev/null", "-X", "POST", "-H",
                                      "Tus-Resumable: 1.0.0", "-H",
                                      "Upload-Length: " + std::to_string(fs::file_size(peerOut)), "-H",
                                      "Upload-Metadata: filename Y2xpcC5tcDQ=", endpoint}),
                                 &head)) {
                        ok = false;
                        break;
                    }
                    const std::string location = header(head, "Location"), pageUrl = header(head, "Hovrex-Page-URL");
                    std::string code;
                    if (location.empty() || pageUrl.empty() ||
                        !capture(pin({"curl", "-s", "-o", "/dev/null", "-X", "PATCH", "-T", peerOut, "-H",
                                      "Tus-Resumable: 1.0.0", "-H", "Upload-Offset: 0", "-H",
                                      "Content-Type: application/offset+octet-stream", "-H", "Expect:", "-w",
                                      "%{http_code}", location}),
                                 &code) ||
                        code != "204") {
                        std::fprintf(stderr, "curl's upload failed (%s)\n", code.c_str());
                        ok = false;
                        break;
                    }
                    if (play(pageUrl) < 0) {
                        ok = false;
                        break;
                    }
                    peerT.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                    peerMb = static_cast<double>(fs::file_size(peerOut)) / 1e6;
                    for (const auto& f : fs::directory_iterator(store))
                        if (f.is_regular_file()) fs::remove(f.path());
                }
                const double a = median(oursT), b = median(peerT), ratio = a > 0 ? b / a : 0;
                char uplinkText[32], what[160];
                std::snprintf(uplinkText, sizeof uplinkText, "%.0f Mbit/s", uplink / 1e6);
                char choice[16];
                std::snprintf(choice, sizeof choice, "enc %d/%zu", encoded, oursT.size());
                std::printf("%-22s %-10s %8s %9.2f %9.1f %9.2f %9.1f %9.2f %6.2fx  ", label.c_str(), uplinkText, choice, a,
                            oursMb, b, peerMb, median(pageT), ratio);
                std::snprintf(what, sizeof what, "peer / ours >= %.2fx (load %.1f)", row.goal, bench::loadAverage());
                goals.check(what, ok && a > 0 && b > 0, ratio >= row.goal);
            }
        }
    }
    finished(browser);  // its input closed, it closes the browser and ends
    finished(server);
    fs::remove_all(store);
    fs::remove_all(tmp);
    return goals.finish();
}
