// Chooses the encoder set-up of an export with a face commentary, where every picture is encoded
// again: for each candidate (x264 preset, CRF, threads) our export of the 1080p60 clip trimmed
// 5.5..25.5 s with a face, in a fresh process on the cores this bench was given; its size; its
// SSIM against a near-transparent export of the same (x264 veryfast CRF 12); and the time to a
// shared page at 10 Mbit/s modelled as the export's time plus its bytes at that rate (the
// time-to-page bench measures the chosen one end to end). The choice: the quickest to the page
// among those whose SSIM is no lower than veryfast CRF 23's. It says whether the SDK's set-up
// (sdk::X264Setup::exportedWithFace) is that choice.
//   bench_face_setup [--reps=N]
#include "bench/BenchProcess.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/media/X264Setup.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr double kTrimStart = 5.5, kTrimEnd = 25.5, kUplink = 10e6;

struct Candidate {
    const char* preset;
    int crf;
    int threads;  // 0: x264's own count for the cores given
};

const Candidate kCandidates[] = {
    {"veryfast", 23, 0}, {"superfast", 21, 0}, {"superfast", 22, 0}, {"veryfast", 24, 0}, {"faster", 23, 0},
    {"faster", 24, 0},   {"fast", 24, 0},      {"faster", 25, 0},    {"veryfast", 23, 4}, {"faster", 24, 8},
};

int exportOnce(const std::string& clip, const std::string& face, const std::string& preset, int crf, int threads,
               const std::string& out) {
    sdk::ClipExporter::Request r;
    r.clip = clip;
    r.hasTrim = true;
    r.trimStart = kTrimStart;
    r.trimEnd = kTrimEnd;
    r.commentType = 1;
    r.commentPath = face;
    r.output = out;
    sdk::X264Setup setup = sdk::X264Setup::exportedWithFace();
    setup.preset = preset;
    setup.crf = crf;
    setup.threads = threads;
    r.pictureSetup = setup;
    std::string error;
    if (sdk::ClipExporter::run(r, &error)) return 0;
    std::fprintf(stderr, "export failed: %s\n", error.c_str());
    return 1;
}

// The mean SSIM of `a` against `b` (ffmpeg's ssim filter), or -1.
double ssim(const std::string& a, const std::string& b) {
    const std::string cmd = "ffmpeg -nostdin -v info -i '" + a + "' -i '" + b +
                            "' -lavfi '[0:v][1:v]ssim' -f null - 2>&1 | grep -o 'All:[0-9.]*' | tail -1 | cut -d: -f2";
    FILE* p = popen(cmd.c_str(), "r");
    double v = -1;
    if (!p || std::fscanf(p, "%lf", &v) != 1) v = -1;
    if (p) pclose(p);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::string(argv[1]) == "--ours")
        return exportOnce(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]), argv[7]);
    int reps = 3;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--reps=", 0) == 0) reps = std::max(1, std::atoi(argv[i] + 7));
    const std::string self = bench::selfDir() + "/bench_face_setup";
    const std::string clip = bench::selfDir() + "/clips/play_1080p60.mp4";
    int ncores = 0;
    const std::string cores = bench::pinnedCores(&ncores);
    bench::Goals goals("face set-up");
    char tmpl[] = "/tmp/hovrex-face-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const std::string tmp = tmpl, face = tmp + "/face.mp4", ref = tmp + "/reference.mp4";
    if (access(clip.c_str(), R_OK) != 0 ||
        !bench::spawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=480x480:r=30:d=20",
                       "-f", "lavfi", "-i", "sine=f=600:d=20", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "1", face}).ok ||
        !bench::spawn(bench::pinned(cores, {self, "--ours", clip, face, "veryfast", "12", "0", ref})).ok) {
        goals.error("the clip, the face or the reference export could not be had");
        return goals.finish();
    }
    std::printf("a face export of the 1080p60 clip, %.1f..%.1f s, on cores %s (%d); median of %d; time to page at "
                "%.0f Mbit/s = export + bytes at that rate\n\n", kTrimStart, kTrimEnd, cores.c_str(), ncores, reps,
                kUplink / 1e6);
    std::printf("%-26s %9s %9s %9s %12s\n", "set-up", "export s", "MB", "SSIM", "to page s");
    struct Seen {
        std::string name;
        double seconds = 0, mb = 0, ssim = -1, page = 0;
        bool ok = false;
    };
    std::vector<Seen> seen;
    for (const Candidate& c : kCandidates) {
        Seen s;
        s.name = std::string(c.preset) + " crf " + std::to_string(c.crf) +
                 (c.threads ? " threads " + std::to_string(c.threads) : "");
        const std::string out = tmp + "/candidate.mp4";
        std::vector<bench::Run> runs;
        for (int r = 0; r < reps; ++r)
            runs.push_back(bench::spawn(bench::pinned(cores, {self, "--ours", clip, face, c.preset, std::to_string(c.crf),
                                                              std::to_string(c.threads), out})));
        const bench::Stats st = bench::summarise(runs);
        s.ok = st.ok;
        if (s.ok) {
            s.seconds = st.median;
            s.mb = static_cast<double>(fs::file_size(out)) / 1e6;
            s.ssim = ssim(out, ref);
            s.ok = s.ssim > 0;
            s.page = s.seconds + s.mb * 8e6 / kUplink;
        }
        std::printf("%-26s %9.2f %9.2f %9.5f %12.2f%s\n", s.name.c_str(), s.seconds, s.mb, s.ssim, s.page,
                    s.ok ? "" : "  (FAILED)");
        seen.push_back(s);
    }
    const Seen& base = seen.front();
    const Seen* best = nullptr;
    for (const Seen& s : seen)
        if (s.ok && base.ok && s.ssim >= base.ssim && (!best || s.page < best->page)) best = &s;
    const sdk::X264Setup sdkSetup = sdk::X264Setup::exportedWithFace();
    const std::string sdkName = sdkSetup.preset + " crf " + std::to_string(sdkSetup.crf) +
                                (sdkSetup.threads ? " threads " + std::to_string(sdkSetup.threads) : "");
    if (best)
        std::printf("\nchoice: %s (%.2f MB, SSIM %.5f, %.2f s to page) against veryfast crf 23 (%.2f MB, SSIM %.5f, "
                    "%.2f s to page); the SDK's: %s; load %.1f\n",
                    best->name.c_str(), best->mb, best->ssim, best->page, base.mb, base.ssim, base.page, sdkName.c_str(),
                    bench::loadAverage());
    goals.check("the SDK's face set-up is the quickest to the page at no lower SSIM", best != nullptr,
                best && best->name == sdkName);
    fs::remove_all(tmp);
    return goals.finish();
}
