// The recording store: any bytes as a clip's sidecar load without a crash into a recording whose
// edits fit the clip (or a fresh one, with the problem told); an edit then saves, and a reload
// finds exactly what was saved.
#include "fuzz/FuzzSupport.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

// A store folder and a small real clip to keep edits for.
struct Fixture {
    std::string clip, sidecar;
    std::shared_ptr<sdk::RecordingStore> store;
    Fixture() {
        const std::string tmpl = fuzz::scratchDir();
        clip = tmpl + "/clip.mp4";
        fs::copy_file(HOVREX_FUZZ_SOURCE_DIR "/fuzz/corpus/media/h264_32x24.mp4", clip);
        store = sdk::RecordingStore::initWithDirectory(tmpl + "/store");
        if (!store) std::abort();
        sidecar = store->sidecarPathForClip(clip);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    // Each run starts from an empty store: damaged copies kept aside by earlier runs would pile up.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.store->directory(), ec)) fs::remove_all(e.path(), ec);
    std::ofstream(f.sidecar, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    std::string error, problem;
    auto rec = f.store->recordingForClip(f.clip, &error, &problem);
    check(rec != nullptr);
    const double d = rec->duration();
    if (rec->hasTrim()) {
        check(std::isfinite(rec->trimStart()) && std::isfinite(rec->trimEnd()));
        check(rec->trimStart() >= 0 && rec->trimStart() <= rec->trimEnd() && rec->trimEnd() <= d + 0.01);
    }
    check(rec->lastSaveError().empty());  // the load's own save, of whatever it kept

    rec->trimFromTime(d / 4, d / 2);
    check(rec->lastSaveError().empty());
    const sdk::EditState saved = rec->editState();
    rec.reset();
    auto again = f.store->recordingForClip(f.clip, &error, &problem);
    check(again && problem.empty());
    check(again->editState() == saved);
    return 0;
}
