// The embedded upload server under a slowloris from its own address (127.0.0.1, as any local
// program is): 200 connections that each send a request head a line at a time and never end it,
// coming back as soon as they are closed. Side by side in one run, unloaded and loaded taking
// turns: the latency of 500 range GETs of a finished clip (each on a fresh connection, as a
// browser seeking does) and the throughput of a 100 MiB upload by our client. Every measurement
// is a fresh process; the server, the attacker and the measurements are pinned to the same
// cores. Goals: the loaded range GETs' p99 within 2 s, and the loaded upload within 20 % of its
// unloaded throughput. Beside it, the same upload under a HEAD storm (a HEAD of the upload in
// flight every millisecond, each on a fresh connection, by a process that knows its URL): goal
// within 10 % of its unloaded throughput. Shortfalls print loudly, and the last line says
// whether all were met.
#include "bench/BenchProcess.h"
#include "platform/foundation/RunLoop.h"
#include "programs/server/UploadServer.h"
#include "sdk/upload/Upload.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <optional>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAttackers = 200;
constexpr int kRanges = 500;
constexpr int kRuns = 3;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Child: the server until SIGTERM; prints its port.
int serveMode(const std::string& dir) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    server::UploadServer::Options o;
    o.directory = dir;
    o.limits.maxUploadLength = std::int64_t(1) << 32;
    o.limits.maxTotalBytes = std::int64_t(1) << 36;
    o.uploadsPerAddress = 1000;
    o.reservedBytesPerAddress = std::int64_t(1) << 36;
    auto server = server::UploadServer::start(o);
    if (!server) return 2;
    std::printf("%u\n", server->port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

// Child: the slowloris until SIGTERM.
int attackMode(std::uint16_t port) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<int> fds(kAttackers, -1);
    std::vector<Clock::time_point> next(kAttackers, Clock::now());
    while (true) {
        const auto now = Clock::now();
        for (int i = 0; i < kAttackers; ++i) {
            char b[512];
            // Closed by the server: back at once.
            if (fds[i] >= 0 && ::recv(fds[i], b, sizeof b, MSG_DONTWAIT) == 0) {
                ::close(fds[i]);
                fds[i] = -1;
            }
            if (fds[i] < 0) {
                fds[i] = connectTo(port);
                next[i] = now + std::chrono::milliseconds(50);
                continue;
            }
            if (now < next[i]) continue;
            // A line of the head, and never the blank line that ends it.
            static const char start[] = "GET / HTTP/1.1\r\nHost: x\r\n";
            static const char more[] = "X-Slow: y\r\n";
            const bool fresh = next[i] - now < std::chrono::milliseconds(100);
            if (::send(fds[i], fresh ? start : more, fresh ? sizeof start - 1 : sizeof more - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN) {
                ::close(fds[i]);
                fds[i] = -1;
            }
            next[i] = now + std::chrono::seconds(1);
        }
        ::usleep(10 * 1000);
    }
}

struct Ranges {
    double p50 = 0, p99 = 0, worst = 0;
    int failed = 0;
};

// Child: 500 range GETs of `url`, each on a fresh connection; their latencies.
int rangesMode(const std::string& url, int fd) {
    std::vector<double> took;
    Ranges out;
    std::mt19937 r(11);
    CURL* c = curl_easy_init();
    for (int i = 0; i < kRanges; ++i) {
        curl_easy_reset(c);
        const long first = static_cast<long>(r() % (7 << 20));
        const std::string range = std::to_string(first) + "-" + std::to_string(first + 65535);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t s, std::size_t n, void*) { return s * n; });
        const auto t0 = Clock::now();
        long code = 0;
        const bool ok = curl_easy_perform(c) == CURLE_OK && curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 206;
        took.push_back(ok ? seconds(t0) : 30.0);
        out.failed += ok ? 0 : 1;
    }
    curl_easy_cleanup(c);
    std::sort(took.begin(), took.end());
    out.p50 = took[took.size() / 2];
    out.p99 = took[took.size() * 99 / 100];
    out.worst = took.back();
    return write(fd, &out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1;
}

struct Timed {
    double seconds = 0;
    int ok = 0;
};

// Child: our client uploads the file; how long it took. The upload's URL is written to `tell`
// (when given) once the server has made it.
int uploadMode(const std::string& endpoint, const std::string& file, const std::string& tell, int fd) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    sdk::UploadConfig c;
    c.endpoint = endpoint;
    bool ended = false, ok = false;
    sdk::Upload::Events e;
    e.prepared = [&](const std::string& url, const std::optional<std::string>&) {
        if (tell.empty()) return;
        const std::string part = tell + ".part";
        if (FILE* f = std::fopen(part.c_str(), "w")) {
            std::fputs(url.c_str(), f);
            std::fclose(f);
            std::rename(part.c_str(), tell.c_str());
        }
    };
    e.ended = [&](bool succeeded, bool, const std::string& why) {
        ended = true;
        ok = succeeded;
        if (!ok) std::fprintf(stderr, "bench_upload_slowloris: %s\n", why.c_str());
    };
    const auto t0 = Clock::now();
    auto up = sdk::Upload::start(c, file, {{"filename", "bench.bin"}}, std::nullopt, e);
    loop.runUntil([&] { return ended; }, 600);
    Timed t{seconds(t0), ok ? 1 : 0};
    return write(fd, &t, sizeof t) == static_cast<ssize_t>(sizeof t) && ok ? 0 : 1;
}

// Child: HEADs of the upload whose URL appears in `urlFile`, one a millisecond, until SIGTERM.
int headsMode(const std::string& urlFile) {
    std::string url;
    while (url.empty()) {
        if (FILE* f = std::fopen(urlFile.c_str(), "r")) {
            char buf[512] = {0};
            if (std::fgets(buf, sizeof buf, f)) url = buf;
            std::fclose(f);
        }
        if (url.empty()) ::usleep(200);
    }
    CURL* c = curl_easy_init();
    curl_slist* tus = curl_slist_append(nullptr, "Tus-Resumable: 1.0.0");
    while (true) {
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, tus);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
        curl_easy_perform(c);
        ::usleep(1000);
    }
}

pid_t spawnPinned(const std::vector<std::string>& argv, int out = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "taskset", &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "bench_upload_slowloris";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve") return serveMode(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--attack") return attackMode(static_cast<std::uint16_t>(std::atoi(argv[2])));
    if (argc == 4 && std::string(argv[1]) == "--ranges") return rangesMode(argv[2], std::atoi(argv[3]));
    if (argc == 5 && std::string(argv[1]) == "--upload") return uploadMode(argv[2], argv[3], "", std::atoi(argv[4]));
    if (argc == 6 && std::string(argv[1]) == "--upload") return uploadMode(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (argc == 3 && std::string(argv[1]) == "--heads") return headsMode(argv[2]);

    const fs::path here = fs::path(selfPath()).parent_path();
    const std::string big = (here / "slowloris_100m.bin").string(), clip = (here / "slowloris_8m.bin").string();
    if (!bench::makeFile(big, 100LL << 20, 7) || !bench::makeFile(clip, 8LL << 20, 7)) {
        std::fprintf(stderr, "bench_upload_slowloris: cannot make the test files in %s\n", here.c_str());
        return 1;
    }
    const bool shm = access("/dev/shm", W_OK) == 0;
    const std::string store = shm ? "/dev/shm/hovrex-bench-slowloris-" + std::to_string(getpid()) : (here / "slowloris_server").string();
    fs::remove_all(store);
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    const std::string self = selfPath();
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t server = spawnPinned(bench::pinned(cores, {self, "--serve", store}), out[1]);
    close(out[1]);
    char portText[16] = {0};
    const ssize_t n = read(out[0], portText, sizeof portText - 1);
    close(out[0]);
    if (server < 0 || n <= 0) {
        std::fprintf(stderr, "bench_upload_slowloris: the server did not start\n");
        return 1;
    }
    const std::string port(portText, std::strcspn(portText, "\n"));
    const std::string endpoint = "http://127.0.0.1:" + port + "/files/";
    // Pinned here too: the measuring children (fork and exec) inherit the cores.
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t at = 0; at < cores.size();) {
        const std::size_t comma = cores.find(',', at);
        CPU_SET(std::atoi(cores.substr(at, comma - at).c_str()), &set);
        at = comma == std::string::npos ? cores.size() : comma + 1;
    }
    sched_setaffinity(0, sizeof set, &set);

    auto upload = [&](const std::string& file) {
        Timed t;
        bench::Run run;
        return bench::runChild(self.c_str(), {"--upload", endpoint, file}, &t, &run) && t.ok ? t.seconds : -1.0;
    };
    // The clip the range GETs read, by its public address.
    bool failed = upload(clip) < 0;
    std::string clipURL;
    for (const auto& f : fs::directory_iterator(store))
        if (f.path().extension() == ".bin" && fs::file_size(f.path()) == (8u << 20))
            clipURL = "http://127.0.0.1:" + port + "/media/" + f.path().stem().string() + ".mp4";
    if (clipURL.empty()) {
        std::fprintf(stderr, "bench_upload_slowloris: the clip did not arrive\n");
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 1;
    }

    std::vector<double> p99[2], p50[2], worst[2], mbps[2];
    int rangeFailures[2] = {0, 0};
    for (int i = 0; i < kRuns; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool loaded = (turn == 0) == (i % 2 == 0);
            pid_t attacker = -1;
            if (loaded) {
                attacker = spawnPinned(bench::pinned(cores, {self, "--attack", port}));
                ::sleep(2);  // every attacker connected and dribbling
            }
            Ranges r;
            bench::Run run;
            failed |= !bench::runChild(self.c_str(), {"--ranges", clipURL}, &r, &run);
            p99[loaded].push_back(r.p99);
            p50[loaded].push_back(r.p50);
            worst[loaded].push_back(r.worst);
            rangeFailures[loaded] += r.failed;
            const double t = upload(big);
            failed |= t < 0;
            mbps[loaded].push_back(t > 0 ? 100.0 / t : 0);
            if (attacker > 0) {
                kill(attacker, SIGTERM);
                waitpid(attacker, nullptr, 0);
            }
            for (const auto& f : fs::directory_iterator(store))
                if (f.path().extension() == ".bin" && fs::file_size(f.path()) == (100u << 20)) fs::remove(f.path());
        }
    }
    // The HEAD storm: the same upload, a HEAD of it every millisecond meanwhile.
    std::vector<double> stormed;
    for (int i = 0; i < kRuns; ++i) {
        const std::string tell = store + "/../hovrex-bench-heads-" + std::to_string(getpid());
        fs::remove(tell);
        const pid_t storm = spawnPinned(bench::pinned(cores, {self, "--heads", tell}));
        Timed t;
        bench::Run run;
        const bool ok = bench::runChild(self.c_str(), {"--upload", endpoint, big, tell}, &t, &run) && t.ok;
        failed |= !ok;
        stormed.push_back(ok && t.seconds > 0 ? 100.0 / t.seconds : 0);
        if (storm > 0) {
            kill(storm, SIGTERM);
            waitpid(storm, nullptr, 0);
        }
        fs::remove(tell);
        for (const auto& f : fs::directory_iterator(store))
            if (f.path().extension() == ".bin" && fs::file_size(f.path()) == (100u << 20)) fs::remove(f.path());
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(store);

    std::printf("the upload server under a %d-connection slowloris from 127.0.0.1, median of %d fresh processes each, "
                "pinned to cores %s (%d):\n", kAttackers, kRuns, cores.c_str(), ncores);
    const char* names[2] = {"unloaded", "loaded  "};
    for (int l = 0; l < 2; ++l)
        std::printf("  %s  range GETs p50 %6.3f s  p99 %6.3f s  worst %6.3f s  (%d of %d failed)   upload %7.1f MiB/s\n", names[l],
                    median(p50[l]), median(p99[l]), median(worst[l]), rangeFailures[l], kRanges * kRuns, median(mbps[l]));
    const double kept = median(mbps[0]) > 0 ? median(mbps[1]) / median(mbps[0]) : 0;
    std::printf("  loaded range GETs' p99: %.3f s (goal: within 2 s); loaded upload keeps %.0f %% of its unloaded throughput "
                "(goal: at least 80 %%)\n", median(p99[1]), kept * 100);
    const double headsKept = median(mbps[0]) > 0 ? median(stormed) / median(mbps[0]) : 0;
    std::printf("  under a HEAD storm (one a millisecond)              upload %7.1f MiB/s: keeps %.0f %% of its unloaded "
                "throughput (goal: at least 90 %%)\n", median(stormed), headsKept * 100);
    bool met = !failed;
    if (headsKept < 0.90) {
        std::printf("*** SHORT ***: under a HEAD storm the upload keeps only %.0f %% of its throughput\n", headsKept * 100);
        met = false;
    }
    if (failed) std::printf("*** SHORT ***: a measurement failed\n");
    if (median(p99[1]) > 2.0 || rangeFailures[1] > 0) {
        std::printf("*** SHORT ***: loaded range GETs' p99 is %.3f s, %d failed\n", median(p99[1]), rangeFailures[1]);
        met = false;
    }
    if (kept < 0.80) {
        std::printf("*** SHORT ***: the loaded upload keeps only %.0f %% of its throughput\n", kept * 100);
        met = false;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load average during the run: %.1f\n", load[0]);
    std::printf("%s\n", met ? "upload_slowloris: all goals met" : "upload_slowloris: *** SHORT *** of a goal");
    return met ? 0 : 1;
}
