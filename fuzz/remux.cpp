// The finisher of interrupted recordings: any bytes left as clips/<name>.mp4.recording are, at
// the next start, either finished into a clip that opens as video or set aside as unplayable;
// none is left to be tried again (the disk here has room), and the work is bounded by the
// file's size (the sample counts are checked before FFmpeg indexes them).
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaFile.h"
#include "sdk/store/RecordingStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        fnd::Log::setSink([](const std::string&) {});
        return fuzz::scratchDir() + "/store";
    }();
    static auto store = sdk::RecordingStore::initWithDirectory(dir);
    check(store != nullptr);
    std::error_code ec;
    const fs::path clips = fs::path(dir) / "clips";
    fs::remove_all(clips, ec);
    fs::create_directories(clips, ec);
    const std::string clip = (clips / "game.mp4").string();
    const std::string partial = sdk::RecordingStore::partialPathFor(clip);
    fuzz::writeScratchFile("input", data, size);
    fs::copy_file(fuzz::scratchDir() + "/input", partial, fs::copy_options::overwrite_existing, ec);
    check(!ec);

    const auto made = store->finishInterruptedRecordings();
    check(!fs::exists(partial, ec));
    if (made.empty()) {
        check(!fs::exists(clip, ec));
        check(fs::exists(partial + ".unplayable", ec));
    } else {
        check(made.size() == 1 && made[0] == clip);
        auto file = av::MediaFile::open(clip);
        check(file != nullptr && file->videoStream() >= 0);
    }
    return 0;
}
