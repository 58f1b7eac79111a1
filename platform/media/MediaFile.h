#pragma once
#include "platform/media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace av {

// One opened media file, read through FFmpeg under the layer's safety rules: only the file
// protocol, only the QuickTime / MPEG-4 family of containers, a deadline on every blocking call
// and a cap on the picture size. Used by one thread at a time.
class MediaFile {
public:
    // Largest picture accepted (8K UHD and a little more); larger streams count as unreadable.
    static constexpr int kMaxSide = 8192;
    static constexpr std::int64_t kMaxPixels = 8192LL * 4608;
    // Real seconds allowed for opening, and for each frame lookup.
    static constexpr double kOpenDeadline = 5.0;
    static constexpr double kCallDeadline = 5.0;

    // None, with the reason in *error, for a missing, non-regular, unreadable, hostile or
    // over-sized file.
    static std::unique_ptr<MediaFile> open(const std::string& path, std::string* error = nullptr);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    AVFormatContext* format() const { return fmt_; }
    // -1 when absent.
    int videoStream() const { return video_; }
    int audioStream() const { return audio_; }
    AVStream* stream(int index) const;

    // The clip's length in the time base of its video track (or audio track when there is no
    // video); zero when unknown.
    MediaTime duration() const { return duration_; }
    // The video track's display rotation, clockwise degrees: 0, 90, 180 or 270.
    int rotation() const { return rotation_; }
    // Stored picture size of the video track (before rotation); 0 without video.
    int width() const { return width_; }
    int height() const { return height_; }

    // Arms the deadline for the next blocking calls.
    void armDeadline(double seconds);
    bool timedOut() const { return timedOut_; }

private:
    MediaFile() = default;
    static int interrupt(void* self);
    bool inspect(std::string* error);

    AVFormatContext* fmt_ = nullptr;
    int video_ = -1, audio_ = -1;
    MediaTime duration_ = MediaTime::zero();
    int rotation_ = 0;
    int width_ = 0, height_ = 0;
    std::int64_t deadlineNs_ = 0;
    bool timedOut_ = false;
};

}  // namespace av
