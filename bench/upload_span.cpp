// Upload throughput as a user's app sees it: in a running process, from the first byte sent to
// the server's last acknowledgement, ours (the reference host's tus client, creation excluded)
// against `curl -T` sending the same file in one PATCH to the same server, timed the same way
// (curl's time_pretransfer to time_total). Each timed run is a fresh process, ours and curl
// pinned to the same core and taking turns at going first, the server (the embedded one) in its
// own process on another core, its folder in memory where there is a tmpfs. Both cores are the
// first two this process was given (taskset it to choose them); it never picks others. Sizes 100 MiB and
// 1 GiB; our client's peak resident memory must not grow with the file.
// Goal: ours >= 95 % of curl's throughput at both sizes. Shortfalls print loudly.
//   bench_upload_span [runs per size (9)]
#include "bench/BenchProcess.h"
#include "platform/foundation/RunLoop.h"
#include "programs/server/UploadServer.h"
#include "sdk/upload/TusClient.h"
#include "sdk/upload/Upload.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program to its end: its first line of output.
std::string runToEnd(const std::vector<std::string>& argv) {
    bench::Child c = bench::launch(argv);
    if (c.pid < 0) return "";
    ::close(c.in);
    const std::string line = bench::readLine(c.out);
    ::close(c.out);
    int st = 0;
    ::waitpid(c.pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? line : "";
}

std::vector<std::string> onCore(int core, std::vector<std::string> argv) {
    if (::access("/usr/bin/taskset", X_OK) != 0) return argv;
    argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", std::to_string(core)});
    return argv;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The child sides.
int serve(const std::string& dir) {
    server::UploadServer::Options o;
    o.directory = dir;
    // The benchmark removes each run's bytes; the count of what was stored only grows.
    o.limits.maxUploadLength = std::int64_t(8) << 30;
    o.limits.maxTotalBytes = std::int64_t(1) << 50;
    auto server = server::UploadServer::start(o);
    if (!server) return 1;
    std::printf("%s\n", server->uploadsURL().c_str());
    std::fflush(stdout);
    char b;
    while (::read(0, &b, 1) > 0) {}
    return 0;
}

int ours(const std::string& endpoint, const std::string& file) {
    sdk::UploadConfig c;
    c.endpoint = endpoint;
    Clock::time_point first{}, last{};
    bool ended = false, ok = false;
    sdk::Upload::Events e;
    e.prepared = [&](const std::string&, const std::optional<std::string>&) { first = Clock::now(); };
    e.ended = [&](bool succeeded, bool, const std::string& why) {
        last = Clock::now();
        ended = true;
        ok = succeeded;
        if (!ok) std::fprintf(stderr, "upload failed: %s\n", why.c_str());
    };
    auto up = sdk::Upload::start(c, file, {{"filename", "bench.bin"}}, std::nullopt, e);
    fnd::RunLoop::main().runUntil([&] { return ended; }, 3600);
    if (!ok) return 1;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%.6f %ld\n", std::chrono::duration<double>(last - first).count(), ru.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--serve") return serve(args[1]);
    if (args.size() == 3 && args[0] == "--ours") return ours(args[1], args[2]);
    const int runs = args.empty() ? 9 : std::max(1, std::atoi(args[0].c_str()));
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const std::vector<int> given = bench::allowedCores();
    if (given.empty()) {
        std::fprintf(stderr, "this process's cores cannot be read\n");
        return 2;
    }
    // With a single core given, the server shares it: said in the heading.
    const int clientCore = given[0], serverCore = given.size() > 1 ? given[1] : given[0];
    const std::string dir = fs::temp_directory_path().string() + "/hovrex-bench-upload-span-" + std::to_string(::getpid());
    // The server's folder in memory where there is a tmpfs: the disk's flushes (every 4 MiB)
    // would otherwise set the pace for both clients and hide how they differ.
    const bool shm = ::access("/dev/shm", W_OK) == 0;
    const std::string serverDir = (shm ? "/dev/shm" : dir) + std::string("/hovrex-bench-upload-span-server-") + std::to_string(::getpid());
    fs::create_directories(dir);
    fs::create_directories(serverDir);

    bench::Child server = bench::launch(onCore(serverCore, {self, "--serve", serverDir}));
    const std::string endpoint = bench::readLine(server.out);
    if (endpoint.empty()) {
        std::fprintf(stderr, "the server did not start: nothing measured\n");
        return 2;
    }
    std::printf("upload, first byte to last acknowledgement, median of %d (ours and curl on core %d, the server on core %d, "
                "storing in %s)\n", runs, clientCore, serverCore, serverDir.c_str());
    bool met = true;
    long rss[2] = {0, 0};
    const std::int64_t sizes[] = {std::int64_t(100) << 20, std::int64_t(1) << 30};
    for (int s = 0; s < 2; ++s) {
        const std::int64_t bytes = sizes[s];
        const std::string file = dir + "/clip-" + std::to_string(bytes >> 20) + ".bin";
        {
            // Bytes that do not compress or repeat in a page.
            std::ofstream f(file, std::ios::binary);
            std::vector<std::uint32_t> block(1 << 18);
            std::uint32_t x = 2463534242u;
            for (std::int64_t left = bytes; left > 0; left -= static_cast<std::int64_t>(block.size() * 4)) {
                for (auto& w : block) w = (x ^= x << 13, x ^= x >> 17, x ^= x << 5);
                f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(std::min<std::int64_t>(left, block.size() * 4)));
            }
        }
        std::vector<double> oursSpan, curlSpan;
        auto runOurs = [&] {
            const std::string o = runToEnd(onCore(clientCore, {self, "--ours", endpoint, file}));
            double span = 0;
            long kib = 0;
            if (std::sscanf(o.c_str(), "%lf %ld", &span, &kib) != 2) return false;
            oursSpan.push_back(span);
            rss[s] = std::max(rss[s], kib);
            return true;
        };
        auto runCurl = [&] {
            // curl gets an upload of its own, made before its clock starts.
            const std::atomic<bool> never{false};
            sdk::TusClient client(15, never);
            const sdk::TusResponse made = client.create(endpoint, bytes, {});
            const auto url = made.location ? sdk::TusResponse::resolve(endpoint, *made.location) : std::nullopt;
            if (!url) {
                std::fprintf(stderr, "no upload for curl (%ld %s)\n", made.status, made.error.c_str());
                return false;
            }
            const std::string c = runToEnd(onCore(clientCore, {"curl", "-s", "-o", "/dev/null", "-X", "PATCH", "-T", file,
                                                               "-H", "Tus-Resumable: 1.0.0", "-H", "Upload-Offset: 0",
                                                               "-H", "Content-Type: application/offset+octet-stream", "-H", "Expect:",
                                                               "-w", "%{http_code} %{time_pretransfer} %{time_total}\\n", *url}));
            int code = 0;
            double pre = 0, total = 0;
            if (std::sscanf(c.c_str(), "%d %lf %lf", &code, &pre, &total) != 3 || code != 204) {
                std::fprintf(stderr, "curl's upload failed: %s\n", c.c_str());
                return false;
            }
            curlSpan.push_back(total - pre);
            return true;
        };
        for (int r = 0; r < runs; ++r) {
            // Taking turns at going first, so that neither always finds the page cache as the other left it.
            const bool ok = r % 2 ? runCurl() && runOurs() : runOurs() && runCurl();
            if (!ok) {
                std::fprintf(stderr, "an upload failed: nothing measured\n");
                return 2;
            }
            // The server's copies go between runs, so the disk holds one file's worth.
            for (const auto& f : fs::directory_iterator(serverDir))
                if (f.path().extension() == ".bin") fs::remove(f.path());
        }
        const double mib = static_cast<double>(bytes) / (1 << 20);
        const double a = mib / median(oursSpan), b = mib / median(curlSpan);
        const bool ok = a >= 0.95 * b;
        met = met && ok;
        std::printf("  %5.0f MiB  ours %7.1f MiB/s  curl %7.1f MiB/s  ours/curl %5.1f %%%s  our peak RSS %ld KiB\n", mib, a, b,
                    100 * a / b, ok ? "" : "  <-- SHORT OF 95 %", rss[s]);
        fs::remove(file);
    }
    // Flat: the 1 GiB run may not hold more than the 100 MiB run plus a little slack.
    const bool flat = rss[1] <= rss[0] + 16 * 1024;
    met = met && flat;
    std::printf("  peak RSS 100 MiB %ld KiB, 1 GiB %ld KiB: %s\n", rss[0], rss[1], flat ? "flat" : "GROWS WITH THE FILE");
    std::printf("machine load average: %.1f\n", bench::loadAverage());
    std::printf("%s\n", met ? "upload span: all goals met" : "upload span: *** SHORT *** of a goal");
    ::close(server.in);
    int st = 0;
    ::waitpid(server.pid, &st, 0);
    fs::remove_all(dir);
    fs::remove_all(serverDir);
    return met ? 0 : 1;
}
