/*
 * Estimates how long an edited clip takes to reach the server as cut and as encoded again, and
 * picks one. chooseFor reads the clip's figures from its file and passes them to choose, which is
 * arithmetic alone. When a figure is missing or not positive, the answer is a default Estimate:
 * keep the cut, both times zero.
 */
#include "sdk/share/UplinkChoice.h"

#include "platform/foundation/ProcessInfo.h"
#include "platform/media/MediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>

namespace sdk {

UplinkChoice::Estimate UplinkChoice::choose(std::int64_t clipBytes, double clipSeconds, double trimSeconds, int width,
                                            int height, double framesPerSecond, double uplinkBytesPerSecond, int cores) {
    Estimate e;
    if (uplinkBytesPerSecond <= 0 || clipBytes <= 0 || clipSeconds <= 0 || trimSeconds <= 0 || width <= 0 || height <= 0 ||
        framesPerSecond <= 0)
        return e;
    const double pixels = static_cast<double>(width) * height * framesPerSecond * trimSeconds;
    // A trim longer than the clip counts as the whole clip, so the cut is never reckoned larger
    // than its source.
    const double cutBytes = static_cast<double>(clipBytes) * std::min(1.0, trimSeconds / clipSeconds);
    e.cutSeconds = cutBytes / uplinkBytesPerSecond;
    const double encodedBytes = pixels * kBitsPerPixel / 8;
    const double encodeSeconds = pixels / (kPixelsPerCoreSecond * std::max(1, cores));
    e.encodedSeconds = std::max(encodeSeconds, encodedBytes / uplinkBytesPerSecond);
    // For 10 s of 1920x1080 at 30 fps on 4 cores, encoding takes 3.89 s and gives about 4.28 MB.
    // At 1 MB/s the upload's 4.28 s is the longer, so a cut above about 7.13 MB is encoded again.
    e.encode = e.encodedSeconds < kMargin * e.cutSeconds;
    return e;
}

UplinkChoice::Estimate UplinkChoice::chooseFor(const std::string& path, double trimSeconds, double uplinkBytesPerSecond) {
    if (uplinkBytesPerSecond <= 0) return {};
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    auto file = av::MediaFile::open(path, nullptr);
    if (ec || !file || file->videoStream() < 0) return {};
    const AVStream* v = file->format()->streams[file->videoStream()];
    const AVRational rate = v->avg_frame_rate.num > 0 ? v->avg_frame_rate : v->r_frame_rate;
    return choose(static_cast<std::int64_t>(bytes), file->duration().seconds(), trimSeconds, v->codecpar->width,
                  v->codecpar->height, rate.den > 0 ? av_q2d(rate) : 0, uplinkBytesPerSecond,
                  fnd::ProcessInfo::activeProcessorCount());
}

}  // namespace sdk
