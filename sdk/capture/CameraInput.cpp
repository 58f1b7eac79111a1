/*
 * Opens a camera device, a video file or a generated pattern as one FFmpeg input and decodes its
 * video stream a picture at a time. open() settles the input and stream, then openDecoder() builds
 * the decoder, and any failure on the way destroys the half-built object. After that next()
 * alternates between taking pictures from the decoder and feeding it packets, going through
 * rewind() when a file runs out. Blocking reads on a device or the pattern end through
 * interruptCallback(), which watches the atomic flag and deadline that other calls set.
 */
#include "sdk/capture/CameraInput.h"

#include "platform/media/MediaFile.h"
#include "sdk/capture/CaptureConfig.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace sdk {

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string avError(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::unique_ptr<CameraInput> CameraInput::open(const CaptureConfig& config, std::string* error) {
    std::unique_ptr<CameraInput> in(new CameraInput());
    if (config.camera == CaptureConfig::Camera::File) {
        std::string why;
        in->file_ = av::MediaFile::open(config.cameraPath, &why);
        if (!in->file_) {
            fail(error, "camera file unreadable: " + why);
            return nullptr;
        }
        if (in->file_->videoStream() < 0) {
            fail(error, "camera file has no video: " + config.cameraPath);
            return nullptr;
        }
        // Borrowed: the context still belongs to file_, so the destructor must not close it.
        in->fmt_ = in->file_->format();
        in->stream_ = in->file_->videoStream();
        in->loops_ = true;
    } else if (config.camera == CaptureConfig::Camera::Device || config.camera == CaptureConfig::Camera::TestPattern) {
        static std::once_flag devices;
        // Devices are failures we report ourselves: FFmpeg's log stays off, as the media layer has it.
        std::call_once(devices, [] {
            avdevice_register_all();
            av_log_set_level(AV_LOG_QUIET);
        });
        const bool device = config.camera == CaptureConfig::Camera::Device;
        std::string url = "testsrc2=size=640x480:rate=30";
        if (device) {
            // Only a character device goes on to FFmpeg; a regular file or a missing path is
            // refused here with a clear reason.
            struct stat st {};
            if (::stat(config.cameraPath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
                fail(error, "not a camera device: " + config.cameraPath);
                return nullptr;
            }
            url = config.cameraPath;
        }
        const AVInputFormat* ifmt = av_find_input_format(device ? "v4l2" : "lavfi");
        if (!ifmt) {
            fail(error, std::string("FFmpeg lacks the ") + (device ? "v4l2" : "lavfi") + " input");
            return nullptr;
        }
        in->fmt_ = avformat_alloc_context();
        // Set before opening so that the open itself can be cut short. The raw pointer stays good
        // when the unique_ptr is moved, because the object itself does not move.
        in->fmt_->interrupt_callback = {&CameraInput::interruptCallback, in.get()};
        // These five seconds cover both the open and the stream probe below, as the deadline is
        // not set again until next() reads.
        in->deadlineNs_.store(steadyNs() + static_cast<std::int64_t>(5e9));
        const int rc = avformat_open_input(&in->fmt_, url.c_str(), ifmt, nullptr);
        if (rc < 0) {
            fail(error, "cannot open the camera " + url + ": " + avError(rc));
            return nullptr;  // avformat_open_input freed the context
        }
        if (avformat_find_stream_info(in->fmt_, nullptr) < 0 ||
            (in->stream_ = av_find_best_stream(in->fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
            fail(error, "the camera gives no video: " + url);
            return nullptr;
        }
        in->selfPaced_ = device;
    } else {
        fail(error, "no camera configured");
        return nullptr;
    }
    if (!in->openDecoder(error)) return nullptr;
    return in;
}

bool CameraInput::openDecoder(std::string* error) {
    const AVStream* st = fmt_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return fail(error, "no decoder for the camera's pictures");
    dec_ = avcodec_alloc_context3(codec);
    if (!dec_ || avcodec_parameters_to_context(dec_, st->codecpar) < 0)
        return fail(error, "cannot set up the camera's decoder");
    dec_->thread_count = 2;
    if (avcodec_open2(dec_, codec, nullptr) < 0) return fail(error, "cannot open the camera's decoder");
    width_ = st->codecpar->width;
    height_ = st->codecpar->height;
    if (width_ <= 0 || height_ <= 0 || width_ > av::MediaFile::kMaxSide || height_ > av::MediaFile::kMaxSide)
        return fail(error, "the camera's picture size is unusable");
    // The average rate is preferred and the stream's base rate is the fallback; with neither, fps_
    // keeps its 30. Rounding makes 30000/1001 (29.97) into 30, and the clamp turns 120 into 60 and
    // 0.4, which rounds to 0, into 1.
    const AVRational r = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (r.num > 0 && r.den > 0) fps_ = std::clamp(static_cast<int>(std::lround(av_q2d(r))), 1, 60);
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return pkt_ && frame_ ? true : fail(error, "out of memory");
}

// Also runs on objects that open() gave up on, so members may still be null, which FFmpeg's free
// calls accept. The body runs before file_ is destroyed, so the decoder goes before a file's
// context.
CameraInput::~CameraInput() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&dec_);
    if (!file_ && fmt_) avformat_close_input(&fmt_);
}

int CameraInput::interruptCallback(void* self) {
    auto* in = static_cast<CameraInput*>(self);
    // A nonzero answer makes FFmpeg abandon the blocking call, which then fails with AVERROR_EXIT.
    return in->interrupted_.load() || steadyNs() > in->deadlineNs_.load() ? 1 : 0;
}

bool CameraInput::rewind() {
    // A file that gave nothing since the last rewind would loop for ever.
    if (!gotFrameSinceRewind_) return false;
    gotFrameSinceRewind_ = false;
    if (av_seek_frame(fmt_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // A decoder that has been drained keeps answering end of file until it is flushed, so seeking
    // alone would not bring pictures back.
    avcodec_flush_buffers(dec_);
    return true;
}

// Loops until the decoder yields a picture, since one packet need not produce one. The returned
// frame is the single frame_, which the next receive overwrites.
const AVFrame* CameraInput::next(bool* timedOut, std::string* error) {
    if (timedOut) *timedOut = false;
    bool draining = false;
    for (;;) {
        if (interrupted_.load()) return nullptr;
        const int got = avcodec_receive_frame(dec_, frame_);
        if (got == 0) {
            gotFrameSinceRewind_ = true;
            return frame_;
        }
        // Comes only once the drain has handed out every picture the decoder still held, so a
        // looping file loses none of its last ones.
        if (got == AVERROR_EOF) {
            if (loops_ && rewind()) {
                draining = false;
                continue;
            }
            fail(error, "the camera's pictures ended");
            return nullptr;
        }
        if (got != AVERROR(EAGAIN)) {
            fail(error, "the camera's pictures cannot be decoded: " + avError(got));
            return nullptr;
        }
        // A draining decoder should give a picture or end of file; asking for more input now would
        // otherwise read past the end again and again.
        if (draining) {
            fail(error, "the camera's decoder stalled");
            return nullptr;
        }
        if (file_) file_->armDeadline(av::MediaFile::kCallDeadline);
        // Set afresh for each packet, so a call that needs several packets may last longer than
        // kReadDeadline. A file has its own deadline, armed above, because interruptCallback() is
        // installed only on contexts made here.
        deadlineNs_.store(steadyNs() + static_cast<std::int64_t>(kReadDeadline * 1e9));
        const int rc = av_read_frame(fmt_, pkt_);
        // End of input is not yet the end of pictures: the null packet asks the decoder to give up
        // those it is holding back.
        if (rc == AVERROR_EOF) {
            avcodec_send_packet(dec_, nullptr);
            draining = true;
            continue;
        }
        if (rc < 0) {
            // AVERROR_EXIT follows both an expired deadline and interrupt(); the flag tells them
            // apart, so an interrupted read is not reported as a timeout.
            const bool late = rc == AVERROR_EXIT && !interrupted_.load();
            if (timedOut) *timedOut = late || rc == AVERROR(EAGAIN);
            fail(error, late ? "the camera gave no picture in time" : "the camera failed: " + avError(rc));
            return nullptr;
        }
        // Packets of other streams, such as a file's sound, are skipped, but each packet must be
        // unreferenced before pkt_ is reused.
        if (pkt_->stream_index == stream_) avcodec_send_packet(dec_, pkt_);
        av_packet_unref(pkt_);
    }
}

}  // namespace sdk
