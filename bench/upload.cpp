// Upload of a large file to the embedded tus server over loopback, side by side in one run:
//   ours   the reference host's tus client (creation, then PATCH chunks), a fresh process per run,
//          without checksums (as curl sends none) and with them (sha1 per PATCH, checked by the
//          server)
//   curl   the same two steps by the curl command line: the creation (POST), then `curl -T`
//          sending the whole file in one PATCH
// Both are timed inside the running process, as the app feels it, without a program's start-up,
// from the first request to the last acknowledgement: ours from the upload's start to its end,
// curl by its own clock (-w time_total of the creation plus that of the PATCH, each from the
// start of its connection to the end of the answer). Every run a fresh process, the server in one
// of its own storing in memory where there is a tmpfs, all pinned with taskset to the same cores,
// ours and curl taking turns at going first. Prints
// median times, throughput, our share of curl's throughput (goal: at least 95 %), what ours keeps
// with checksums on against off (goal: at least 90 %) and our
// client's peak resident memory for two file sizes, which must not grow with the file (no
// whole-file buffer). Shortfalls print loudly, and the last line says whether all goals were met.
#include "bench/BenchProcess.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "programs/server/UploadServer.h"
#include "sdk/upload/TusResponse.h"
#include "sdk/upload/Upload.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "bench_upload";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Child: the server until killed; prints its port.
int serveMode(const std::string& dir) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    server::UploadServer::Options o;
    o.directory = dir;
    o.limits.maxUploadLength = std::int64_t(1) << 32;
    o.limits.maxTotalBytes = std::int64_t(1) << 36;
    auto server = server::UploadServer::start(o);
    if (!server) return 2;
    std::printf("%u\n", server->port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    return 0;
}

struct Timed {
    double seconds = 0;  // first request to last acknowledgement
    int ok = 0;
};

// Child: our client uploads the file and writes how long it took to `fd`; 0 when the server
// acknowledged every byte.
int clientMode(const std::string& endpoint, const std::string& file, int fd, bool checksums) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    sdk::UploadConfig c;
    c.endpoint = endpoint;
    c.checksums = checksums;
    if (const char* chunk = std::getenv("HOVREX_BENCH_CHUNK")) c.chunkBytes = std::atoll(chunk);  // for trying sizes by hand
    bool ended = false, ok = false;
    sdk::Upload::Events e;
    e.ended = [&](bool succeeded, bool, const std::string& why) {
        ended = true;
        ok = succeeded;
        if (!ok) std::fprintf(stderr, "bench_upload: %s\n", why.c_str());
    };
    const double t0 = now();
    auto up = sdk::Upload::start(c, file, {{"filename", "bench.bin"}}, std::nullopt, e);
    loop.runUntil([&] { return ended; }, 600);
    Timed t{now() - t0, ok ? 1 : 0};
    const bool told = write(fd, &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    return ok && told ? 0 : 1;
}

// curl doing what our client does, each request timed by curl itself: the creation, then the
// whole file in one PATCH. The sum of the two, or a negative time when either failed.
double curlUpload(const std::string& cores, const std::string& endpoint, const std::string& file, std::int64_t length) {
    // A request curl failed (-f) counts as no answer.
    auto outputOf = [](const std::vector<std::string>& argv) {
        int status = -1;
        std::string out = bench::outputOf(argv, &status);
        return status == 0 ? out : std::string();
    };
    const std::string made = outputOf(bench::pinned(
        cores, {"curl", "-s", "-o", "/dev/null", "-f", "-X", "POST", "-H", "Tus-Resumable: 1.0.0", "-H",
                "Upload-Length: " + std::to_string(length), "-w", "%{time_total} %header{location}", endpoint}));
    char location[1024] = {0};
    double create = 0;
    if (std::sscanf(made.c_str(), "%lf %1023s", &create, location) != 2) return -1;
    const std::string url = sdk::TusResponse::resolve(endpoint, location).value_or("");
    if (url.empty()) return -1;
    const std::string sent = outputOf(bench::pinned(
        cores, {"curl", "-s", "-o", "/dev/null", "-f", "-w", "%{time_total}", "-T", file, "-X", "PATCH", "-H",
                "Tus-Resumable: 1.0.0", "-H", "Upload-Offset: 0", "-H", "Content-Type: application/offset+octet-stream",
                "-H", "Expect:", url}));
    return sent.empty() ? -1 : create + std::atof(sent.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--serve") return serveMode(argv[2]);
    // --client ENDPOINT FILE [plain|checked] FD; without the mode, as a host's default config
    // uploads (bench/stack.sh).
    if (argc == 5 && std::string(argv[1]) == "--client")
        return clientMode(argv[2], argv[3], std::atoi(argv[4]), sdk::UploadConfig{}.checksums);
    if (argc == 6 && std::string(argv[1]) == "--client")
        return clientMode(argv[2], argv[3], std::atoi(argv[5]), std::string(argv[4]) == "checked");

    const fs::path here = fs::path(selfPath()).parent_path();
    const std::string big = (here / "upload_100m.bin").string(), small = (here / "upload_25m.bin").string();
    if (!bench::makeFile(big, 100LL << 20, 42) || !bench::makeFile(small, 25LL << 20, 42)) {
        std::fprintf(stderr, "bench_upload: cannot make the test files in %s\n", here.c_str());
        return 1;
    }
    // The server's folder in memory where there is a tmpfs: the disk's flushes would otherwise
    // set the pace for both clients and hide how they differ.
    const bool shm = access("/dev/shm", W_OK) == 0;
    const std::string store =
        shm ? "/dev/shm/hovrex-bench-upload-" + std::to_string(getpid()) : (here / "upload_server").string();
    fs::remove_all(store);

    // The server process; its port comes on its standard output.
    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const std::string self = selfPath();
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    std::vector<std::string> serveArgs = bench::pinned(cores, {self, "--serve", store});
    std::vector<char*> sargs;
    for (auto& a : serveArgs) sargs.push_back(a.data());
    sargs.push_back(nullptr);
    pid_t server = 0;
    if (posix_spawnp(&server, "taskset", &fa, nullptr, sargs.data(), environ) != 0) return 1;
    close(out[1]);
    char portText[16] = {0};
    const ssize_t n = read(out[0], portText, sizeof portText - 1);
    close(out[0]);
    if (n <= 0) {
        std::fprintf(stderr, "bench_upload: the server did not start\n");
        return 1;
    }
    const std::string endpoint = "http://127.0.0.1:" + std::string(portText, std::strcspn(portText, "\n")) + "/files/";

    constexpr int kRuns = 9;
    std::vector<double> ours, checked, curl;
    long peakBig = 0, peakSmall = 0;
    bool failed = false;
    // Our client children (fork and exec) inherit this process's cores; curl gets taskset with them.
    auto client = [&](const std::string& file, long* peak, bool sums = false) {
        Timed t;
        bench::Run run;
        const bool ok = bench::runChild(self.c_str(), {"--client", endpoint, file, sums ? "checked" : "plain"}, &t, &run) && t.ok;
        *peak = std::max(*peak, run.peakKb);
        return ok ? t.seconds : -1.0;
    };
    for (int i = 0; i < kRuns; ++i) {
        // Taking turns at going first, so that neither always finds the caches as the other left them.
        for (int turn = 0; turn < 3; ++turn) {
            const int who = (turn + i) % 3;
            if (who == 0) {
                const double a = client(big, &peakBig);
                failed |= a < 0;
                ours.push_back(a);
            } else if (who == 1) {
                long peak = 0;
                const double a = client(big, &peak, true);
                failed |= a < 0;
                checked.push_back(a);
            } else {
                const double c = curlUpload(cores, endpoint, big, 100LL << 20);
                failed |= c < 0;
                curl.push_back(c);
            }
        }
        for (const auto& f : fs::directory_iterator(store)) fs::remove(f.path());  // keep the memory free
    }
    for (int i = 0; i < 2; ++i) failed |= client(small, &peakSmall) < 0;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(store);

    const double mb = 100.0, tOurs = median(ours), tCurl = median(curl), tChecked = median(checked);
    const double share = tOurs > 0 ? tCurl / tOurs : 0;
    const double kept = tChecked > 0 ? tOurs / tChecked : 0;
    std::printf("upload of 100 MiB to the embedded server over loopback, median of %d fresh processes each, pinned "
                "to cores %s (%d), timed inside each process:\n", kRuns, cores.c_str(), ncores);
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char buf[64];
        std::snprintf(buf, sizeof buf, "runs %.3f to %.3f s", v.front(), v.back());
        return std::string(buf);
    };
    std::printf("  ours  %7.3f s  %8.1f MiB/s   %s   peak memory %ld KiB\n", tOurs, mb / tOurs, spread(ours).c_str(),
                peakBig);
    std::printf("  ours with sha1 checksums  %7.3f s  %8.1f MiB/s   %s\n", tChecked, mb / tChecked, spread(checked).c_str());
    std::printf("  curl  %7.3f s  %8.1f MiB/s   %s\n", tCurl, mb / tCurl, spread(curl).c_str());
    std::printf("  ours (no checksums, as curl sends none) reaches %.0f %% of curl's throughput (goal: at least 95 %%)\n", share * 100);
    std::printf("  with checksums ours keeps %.0f %% of its throughput without (goal: at least 90 %%)\n", kept * 100);
    std::printf("  our peak memory: %ld KiB for 25 MiB, %ld KiB for 100 MiB\n", peakSmall, peakBig);
    bool met = true;
    if (failed) {
        // The medians above count a failed run's -1: nothing here was measured.
        std::printf("*** FAILED ***: an upload failed, so the figures above are not measurements\n");
        return 2;
    }
    if (share < 0.95) {
        std::printf("*** SHORT ***: ours reaches only %.0f %% of curl's throughput\n", share * 100);
        met = false;
    }
    if (kept < 0.90) {
        std::printf("*** SHORT ***: with checksums ours keeps only %.0f %% of its throughput\n", kept * 100);
        met = false;
    }
    // A whole-file buffer would add 75 MiB between the two sizes; a few MiB is noise.
    if (peakBig > peakSmall + 8 * 1024) {
        std::printf("*** SHORT ***: peak memory grows with the file size\n");
        met = false;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) std::printf("machine load average during the run: %.1f\n", load[0]);
    std::printf("%s\n", met ? "upload: all goals met" : "upload: *** SHORT *** of a goal");
    return met ? 0 : 1;
}
