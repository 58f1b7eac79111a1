// Soak: the whole headless loop of the demo (play and record the game, edit, commentate, OK,
// export, upload, share) again and again in one process, printing the process's memory,
// threads and open files after every tenth cycle; the goal is that they stay flat from cycle 10
// on (growth under 5 %). Not a CI test: 200 cycles take a while.
//   bench_soak_demo_loop [cycles] [play seconds]     (default 200, 3)
#include "programs/demo/Demo.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Usage {
    double rssMb = 0, heapMb = 0;  // resident; malloc's blocks in use
    long threads = 0, files = 0;
};

long entries(const char* dir) {
    std::error_code ec;
    long n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

Usage usage() {
    Usage u;
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    u.rssMb = resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
    const struct mallinfo2 m = mallinfo2();
    u.heapMb = static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
    u.threads = entries("/proc/self/task");
    u.files = entries("/proc/self/fd");
    return u;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    const double play = argc > 2 ? std::atof(argv[2]) : 3;
    const fs::path dir = fs::temp_directory_path() / ("hovrex-soak-" + std::to_string(getpid()));
    demo::DemoOptions o;
    o.mode = demo::DemoOptions::Mode::Headless;
    o.playSeconds = play;
    o.outputDir = (dir / "out").string();
    o.storeDir = (dir / "store").string();
    o.serverDir = (dir / "server").string();
    o.sampleVoice = (dir / "voice.wav").string();
    std::printf("%6s %10s %10s %8s %8s\n", "cycle", "RSS MB", "heap MB", "threads", "files");
    Usage at10;
    bool ok = true;
    for (int i = 1; i <= cycles; ++i) {
        // The uploads of earlier cycles are the server's files, not the process's memory.
        fs::remove_all(o.serverDir);
        if (demo::Demo::run(o) != 0) {
            std::printf("cycle %d failed\n", i);
            ok = false;
            break;
        }
        if (i % 10 == 0) {
            const Usage u = usage();
            if (i == 10) at10 = u;
            std::printf("%6d %10.1f %10.1f %8ld %8ld\n", i, u.rssMb, u.heapMb, u.threads, u.files);
            std::fflush(stdout);
        }
    }
    const Usage end = usage();
    const bool flat = at10.rssMb > 0 && end.rssMb <= at10.rssMb * 1.05 && end.threads <= at10.threads &&
                      end.files <= at10.files;
    std::printf("\nflat from cycle 10 to %d (growth under 5 %%): %s (RSS %.1f -> %.1f MB, threads %ld -> %ld, files %ld -> %ld)\n",
                cycles, ok && flat ? "MET" : "NOT MET", at10.rssMb, end.rssMb, at10.threads, end.threads, at10.files,
                end.files);
    fs::remove_all(dir);
    return ok && flat ? 0 : 1;
}
