// The export: a clip and a commentary (a voice sound or a face video), both from the input, make
// an edited clip or none with the reason. A made clip opens and lasts no longer than its trim
// (or its clip); a failed one leaves nothing at the output path. Never a crash or a hang.
//
// Input: one byte of choices (bit 0 a voice rather than a face, bit 1 a trim, bit 2 no
// commentary), the trim's start and end in hundredths of a second (one byte each), the clip's
// length (4 bytes, little-endian), the clip, then the commentary.
#include "fuzz/FuzzSupport.h"
#include "platform/media/MediaFile.h"
#include "sdk/export/ClipExporter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::string& outputPath() {
    static const std::string path = [] {
        return fuzz::scratchDir() + "/edited.mp4";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    const std::uint8_t choices = data[0];
    const std::size_t clipBytes = std::size_t(data[3]) | std::size_t(data[4]) << 8 | std::size_t(data[5]) << 16 |
                                  std::size_t(data[6]) << 24;
    if (clipBytes > size - 7) return 0;
    const std::uint8_t* clip = data + 7;
    const std::uint8_t* comment = clip + clipBytes;
    const std::size_t commentBytes = size - 7 - clipBytes;

    sdk::ClipExporter::Request request;
    request.clip = fuzz::writeScratchFile("export-clip", clip, clipBytes);
    request.hasTrim = choices & 2;
    request.trimStart = data[1] / 100.0;
    request.trimEnd = data[2] / 100.0;
    if (!(choices & 4)) {
        request.commentType = choices & 1 ? 2 : 1;
        request.commentPath = fuzz::writeScratchFile(choices & 1 ? "export-voice" : "export-face", comment, commentBytes);
    }
    request.output = outputPath();

    std::string error;
    std::error_code ec;
    if (!sdk::ClipExporter::run(request, &error)) {
        check(!error.empty());
        check(!std::filesystem::exists(request.output, ec));
        return 0;
    }
    auto made = av::MediaFile::open(request.output, &error);
    check(made != nullptr && made->videoStream() >= 0);
    const double length = made->duration().seconds();
    auto source = av::MediaFile::open(request.clip);
    check(source != nullptr);
    const double limit = request.hasTrim ? request.trimEnd - request.trimStart : source->duration().seconds();
    // A frame's worth of slack at the slowest rate a clip may have.
    check(length > 0 && length <= limit + 1.0);
    std::filesystem::remove(request.output, ec);
    return 0;
}
