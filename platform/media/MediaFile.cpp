#include "platform/media/MediaFile.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/RegularFile.h"
#include "platform/media/SampleTableCheck.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

namespace av {

namespace {

// The containers the platform's assets read. Others (playlists, concatenation lists, image
// sequences) can name further files and are refused.
constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2";

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

int rotationOf(const AVStream* st) {
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(ccw)) return 0;
    // The matrix holds the counter-clockwise angle; quarter turns only.
    long cw = std::lround(-ccw / 90.0) * 90;
    cw %= 360;
    if (cw < 0) cw += 360;
    return static_cast<int>(cw);
}

// A duration in the stream's own time base when that base is 1/n, else in microseconds.
MediaTime streamDuration(const AVStream* st, const AVFormatContext* fmt) {
    if (st && st->duration > 0 && st->time_base.num > 0 && st->time_base.den > 0) {
        if (st->time_base.num == 1) return MediaTime::make(st->duration, st->time_base.den);
        return MediaTime::make(av_rescale_q(st->duration, st->time_base, AVRational{1, AV_TIME_BASE}),
                               AV_TIME_BASE);
    }
    if (fmt->duration > 0) return MediaTime::make(fmt->duration, AV_TIME_BASE);
    return MediaTime::zero();
}

}  // namespace

std::unique_ptr<MediaFile> MediaFile::open(const std::string& path, std::string* error) {
    // FFmpeg's own chatter about damaged files would reach stderr; failures are reported to the
    // caller instead.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    {
        // Regular files only, checked on the opened file so that nothing can block; then the
        // sample tables, whose declared size FFmpeg's open would otherwise spend in full.
        std::string why;
        const int fd = fnd::RegularFile::open(path, nullptr, &why);
        if (fd < 0) {
            fail(error, why);
            return nullptr;
        }
        struct stat info {};
        const bool sane = ::fstat(fd, &info) == 0 &&
                          SampleTableCheck::check(fd, static_cast<std::uint64_t>(info.st_size), &why);
        ::close(fd);
        if (!sane) {
            fail(error, "refused: " + why);
            return nullptr;
        }
    }
    std::unique_ptr<MediaFile> file(new MediaFile());
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        fail(error, "out of memory");
        return nullptr;
    }
    fmt->interrupt_callback.callback = &MediaFile::interrupt;
    fmt->interrupt_callback.opaque = file.get();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    file->armDeadline(kOpenDeadline);
    // The explicit scheme keeps a path with a colon from naming another protocol.
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        fail(error, file->timedOut_ ? "timed out opening " + path : "unreadable: " + avError(rc));
        return nullptr;
    }
    file->fmt_ = fmt;
    if (!file->inspect(error)) return nullptr;
    return file;
}

bool MediaFile::inspect(std::string* error) {
    video_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audio_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video_ < 0) video_ = -1;
    if (audio_ < 0) audio_ = -1;
    if (video_ >= 0) {
        AVStream* st = fmt_->streams[video_];
        // Cover art is a still image, not a track of frames.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            video_ = -1;
        }
    }
    if (video_ >= 0) {
        AVStream* st = fmt_->streams[video_];
        // The container header normally says enough; probing decodes frames, so only when not.
        if (st->codecpar->width <= 0 || st->codecpar->height <= 0) {
            armDeadline(kOpenDeadline);
            if (avformat_find_stream_info(fmt_, nullptr) < 0) {
                fail(error, timedOut_ ? "timed out reading stream info" : "no stream info");
                return false;
            }
        }
        width_ = st->codecpar->width;
        height_ = st->codecpar->height;
        if (width_ <= 0 || height_ <= 0) {
            video_ = -1;
            width_ = height_ = 0;
        } else if (width_ > kMaxSide || height_ > kMaxSide ||
                   static_cast<std::int64_t>(width_) * height_ > kMaxPixels) {
            fail(error, "picture too large: " + std::to_string(width_) + "x" + std::to_string(height_));
            return false;
        } else {
            rotation_ = rotationOf(st);
        }
    }
    const int main = video_ >= 0 ? video_ : audio_;
    if (main < 0) {
        fail(error, "no audio or video track");
        duration_ = MediaTime::zero();
        return true;  // readable, but nothing to show
    }
    duration_ = streamDuration(fmt_->streams[main], fmt_);
    return true;
}

MediaFile::~MediaFile() {
    if (fmt_) avformat_close_input(&fmt_);
}

AVStream* MediaFile::stream(int index) const {
    if (!fmt_ || index < 0 || index >= static_cast<int>(fmt_->nb_streams)) return nullptr;
    return fmt_->streams[index];
}

void MediaFile::armDeadline(double seconds) {
    timedOut_ = false;
    deadlineNs_ = steadyNs() + fnd::saturatingCast<std::int64_t>(seconds * 1e9);
}

int MediaFile::interrupt(void* self) {
    auto* file = static_cast<MediaFile*>(self);
    if (steadyNs() > file->deadlineNs_) {
        file->timedOut_ = true;
        return 1;
    }
    return 0;
}

}  // namespace av
