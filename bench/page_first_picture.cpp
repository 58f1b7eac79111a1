// The share page's first picture in headless Chromium, from a cold cache (a fresh profile) and a
// warm one (the same page again in the same browser): the time from the navigation's start to the
// first video frame shown, for a 65 s 720p clip served by the embedded server over loopback.
// Each run a fresh browser with a fresh profile, pinned to the same cores (as is this process,
// whose thread serves). Prints medians and spreads; no goal is set for these figures.
#include "bench/BenchProcess.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/RunLoop.h"
#include "programs/server/UploadServer.h"
#include "sdk/upload/Upload.h"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string clip = bench::selfDir() + "/clips/share_720p30.mp4";
    const std::string source = HOVREX_SOURCE_DIR, peer = source + "/build/browser-peer";
    // Debian names it chromium, others chromium-browser.
    const std::string chromium = fnd::ProcessInfo::executableOnPath({"chromium", "chromium-browser"});
    if (!fs::exists(clip) || chromium.empty() || !fs::exists(peer + "/node_modules/puppeteer-core")) {
        std::printf("page_first_picture: *** SHORT ***: needs %s (the bench_clips target), chromium and puppeteer-core in %s "
                    "(./hovrex test installs it)\n", clip.c_str(), peer.c_str());
        return 1;
    }
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t at = 0; at < cores.size();) {
        const std::size_t comma = cores.find(',', at);
        CPU_SET(std::atoi(cores.substr(at, comma - at).c_str()), &set);
        at = comma == std::string::npos ? cores.size() : comma + 1;
    }
    sched_setaffinity(0, sizeof set, &set);

    const std::string dir = "/tmp/hovrex-bench-page-" + std::to_string(getpid());
    fs::remove_all(dir);
    server::UploadServer::Options o;
    o.directory = dir + "/server";
    auto server = server::UploadServer::start(o);
    if (!server) return 1;
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    sdk::UploadConfig c;
    c.endpoint = server->uploadsURL();
    bool ended = false, ok = false;
    std::optional<std::string> page;
    sdk::Upload::Events e;
    e.prepared = [&](const std::string&, const std::optional<std::string>& p) { page = p; };
    e.ended = [&](bool succeeded, bool, const std::string&) {
        ended = true;
        ok = succeeded;
    };
    auto up = sdk::Upload::start(c, clip, {{"title", "Bench"}}, std::nullopt, e);
    loop.runUntil([&] { return ended; }, 120);
    const std::string share = page ? page->substr(page->find_last_of('/') + 1) : "";
    loop.runUntil([&] { return fs::exists(o.directory + "/" + share + ".png"); }, 30);
    if (!ok || !page) {
        std::printf("page_first_picture: *** SHORT ***: the clip did not upload\n");
        return 1;
    }
    constexpr int kRuns = 5;
    std::vector<double> cold, warm;
    int failed = 0;
    for (int i = 0; i < kRuns; ++i) {
        const std::string profile = dir + "/profile-" + std::to_string(i);
        const std::string out = bench::outputOf(bench::pinned(cores, {"node", source + "/bench/page-first-picture.js", peer, chromium, *page, profile}));
        const auto seen = nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
        if (!seen.is_object() || seen.contains("error")) {
            std::printf("  run %d failed: %s\n", i, out.c_str());
            ++failed;
            continue;
        }
        cold.push_back(seen.value("cold", 0.0));
        warm.push_back(seen.value("warm", 0.0));
    }
    server.reset();
    fs::remove_all(dir);
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? std::string("-") : std::to_string(static_cast<int>(v.front())) + " to " + std::to_string(static_cast<int>(v.back())) + " ms";
    };
    std::printf("the share page's first picture in headless Chromium (65 s 720p clip, loopback), median of %d fresh browsers, "
                "pinned to cores %s (%d):\n", kRuns, cores.c_str(), ncores);
    std::printf("  cold cache  %6.0f ms   runs %s\n", median(cold), spread(cold).c_str());
    std::printf("  warm cache  %6.0f ms   runs %s\n", median(warm), spread(warm).c_str());
    if (failed) std::printf("page_first_picture: *** SHORT ***: %d of %d runs failed\n", failed, kRuns);
    else std::printf("page_first_picture: measured (no goal is set for these figures)\n");
    return failed ? 1 : 0;
}
