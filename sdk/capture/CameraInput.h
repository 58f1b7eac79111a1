#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace av {
class MediaFile;
}

namespace sdk {

struct CaptureConfig;

// The one way pictures come in: FFmpeg's input layer reading a V4L2 camera, a video file
// (through the media layer's guarded door) or the lavfi test pattern, and one decoder. A file
// starts again from its beginning when it ends, so a short clip serves as an endless camera.
// Used by one thread at a time; interrupt() may be called from any thread.
class CameraInput {
public:
    // Real seconds a device may take to give one picture before the read gives up.
    static constexpr double kReadDeadline = 1.0;

    // None, with the reason, when the configured camera cannot be opened or is not video.
    static std::unique_ptr<CameraInput> open(const CaptureConfig& config, std::string* error);
    ~CameraInput();
    CameraInput(const CameraInput&) = delete;
    CameraInput& operator=(const CameraInput&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Pictures per second: the stream's own rate (30 when it does not say), 1..60.
    int fps() const { return fps_; }
    // True for a device, which delivers at its own pace; files and the pattern are read as fast
    // as asked and paced by the caller.
    bool selfPaced() const { return selfPaced_; }

    // The next picture (owned here, valid until the next call), or none at the end of a
    // non-looping input, on a device that timed out (*timedOut) or failed, or after interrupt().
    const AVFrame* next(bool* timedOut, std::string* error);
    // Makes a blocked or later next() return none at once.
    void interrupt() { interrupted_.store(true); }
    void resume() { interrupted_.store(false); }

private:
    CameraInput() = default;
    bool openDecoder(std::string* error);
    bool rewind();
    static int interruptCallback(void* self);

    std::unique_ptr<av::MediaFile> file_;  // owns fmt_ for a file
    AVFormatContext* fmt_ = nullptr;       // owned here otherwise
    AVCodecContext* dec_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    int width_ = 0, height_ = 0, fps_ = 30;
    bool selfPaced_ = false;
    bool loops_ = false;
    bool gotFrameSinceRewind_ = false;
    std::atomic<std::int64_t> deadlineNs_{0};
    std::atomic<bool> interrupted_{false};
};

}  // namespace sdk
