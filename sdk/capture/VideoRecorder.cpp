/*
 * Records a camera, and a microphone when there is one, into an MP4 while showing the camera in
 * preview layers. A capture thread in Pipeline::run() takes the pictures, sends mirrored copies to
 * the main thread and yuv420p copies to the encoding queue, where the microphone's blocks go too.
 * Take holds what one recording shares and is kept alive by the queued work, so the file can be
 * finished after the recorder is gone. Pictures and sound each post their own end to the queue,
 * and the second of the two finishes the file. The recorder's own methods belong on the main
 * thread.
 */
#include "sdk/capture/VideoRecorder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/ui/Image.h"
#include "sdk/capture/AudioSource.h"
#include "sdk/capture/AvOwned.h"
#include "sdk/capture/CameraInput.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/CaptureFile.h"
#include "sdk/capture/EncodeQueue.h"
#include "sdk/capture/SoundTimeline.h"
#include "sdk/capture/VideoEncoder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace sdk {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kDisplayInterval = 1.0 / 60.0;

void log(const std::string& line) { fnd::Log::write("camera: " + line); }

// Fits w x h into `side` pixels on its longer edge, in even numbers (yuv420p needs them).
void fitEven(int w, int h, int side, int* outW, int* outH) {
    // The scale never exceeds 1, so a small picture is not enlarged. 1280 x 720 into a side of 640
    // has scale 0.5 and gives 640 x 360; 641 x 481 into 1000 keeps its scale and loses the odd
    // pixels, giving 640 x 480.
    const double scale = std::min(1.0, static_cast<double>(side) / std::max(w, h));
    *outW = std::max(2, static_cast<int>(w * scale) & ~1);
    *outH = std::max(2, static_cast<int>(h * scale) & ~1);
}

struct Previews {
    std::vector<std::weak_ptr<av::CaptureVideoPreviewLayer>> layers;  // main thread
};

}  // namespace

// A recording in progress: what the capture thread, the microphone and the encoding queue share.
struct VideoRecorder::Take {
    std::string path, tempPath;
    std::unique_ptr<EncodeQueue> queue;
    std::unique_ptr<VideoEncoder> encoder;  // on the queue once recording
    std::unique_ptr<SoundTimeline> timeline;  // the queue's; none without sound
    int rate = 0;
    double start = 0;
    std::atomic<double> end{kNever};
    std::atomic<bool> videoEndPosted{false};
    std::atomic<std::int64_t> encoded{0}, audioBuffers{0};
    bool videoEnded = false, audioEnded = false;  // queue
    std::function<void()> completion;  // set before the sound's end is queued

    // `at`: the clock time of the first sample.
    void laySound(const float* samples, std::size_t count, double at) {
        std::string why;
        if (!timeline->add(samples, static_cast<int>(count), rate, 1, at, &why)) log(why);
        writeSound();
    }

    void writeSound() {
        // `laid` is the timeline's own vector, so it has to be encoded before take() empties it.
        // It is emptied even without an encoder, so that it does not grow.
        const std::vector<float>& laid = timeline->left();
        if (!laid.empty() && encoder) encoder->addAudio(laid.data(), laid.size());
        timeline->take(laid.size());
    }

    // The sound ends where the pictures do, at the stop.
    void endSound() {
        if (!timeline) return;
        // Stopping 2.5 s after the start at 48000 Hz gives 120000 frames, cut or padded to fit.
        const double last = end.load();
        if (last > start && last < kNever) timeline->endAt(std::llround((last - start) * rate));
        else timeline->flush();
        writeSound();
    }

    void finishIfDone() {
        // Runs on the queue at the end of the pictures and again at the end of the sound; the
        // first call returns here. When the camera fails, the file thus waits for stop(), which
        // alone posts the sound's end.
        if (!videoEnded || !audioEnded) return;
        std::string why;
        const bool ok = encoder->finish(&why);
        const std::int64_t frames = encoder->videoFrames();
        encoder.reset();
        if (ok && frames > 0) {
            if (!CaptureFile::commit(tempPath, path, &why)) log(why);
        } else {
            ::unlink(tempPath.c_str());
            log(ok ? "no picture was captured; nothing recorded at " + path : why);
        }
        if (completion) fnd::DispatchQueue::main().async(std::move(completion));
    }
};

// The camera and what its thread keeps between pictures.
struct VideoRecorder::Pipeline {
    explicit Pipeline(const fnd::Clock& c) : clock(c) {}

    const fnd::Clock& clock;
    std::unique_ptr<CameraInput> input;
    int outW = 0, outH = 0, previewW = 0, previewH = 0, fps = 30;
    std::shared_ptr<Previews> previews = std::make_shared<Previews>();
    // Written once before `recording` turns true, read by the thread after it has seen it.
    std::shared_ptr<Take> take;
    std::atomic<bool> recording{false};
    std::atomic<bool> running{false};
    std::atomic<bool> previewPending{false};
    std::atomic<std::int64_t> previewFrames{0};
    // Capture thread only.
    SwsPtr yuvSws, previewSws;
    std::vector<std::uint8_t> previewPixels;
    double lastPreview = -kNever;

    // Both the capture thread and stop() can get here, and the thread more than once; exchange()
    // lets just one call post the end.
    void endVideo() {
        auto t = take;
        if (!t->videoEndPosted.exchange(true))
            t->queue->submit([t] {
                t->videoEnded = true;
                t->finishIfDone();
            });
    }

    void showPreview(const AVFrame* f, double at, const std::shared_ptr<Pipeline>& self) {
        // One image at a time waits for the main thread, and pictures coming meanwhile are not
        // shown. The microsecond of slack keeps pictures exactly 1/60 s apart from being refused
        // by rounding.
        if (previewPending.load() || at - lastPreview < kDisplayInterval - 1e-6) return;
        // sws_getCachedContext() reuses or frees the context it is given, so ownership is released
        // first and the result taken back.
        previewSws.reset(sws_getCachedContext(previewSws.release(), f->width, f->height,
                                              static_cast<AVPixelFormat>(f->format), previewW, previewH,
                                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!previewSws) return;
        const int stride = previewW * 4;
        previewPixels.resize(static_cast<std::size_t>(stride) * previewH);
        std::uint8_t* dst[4] = {previewPixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(previewSws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        // A front camera's preview is a mirror.
        auto image = ui::Image::filledBy(previewW, previewH, [&](std::uint8_t* px, std::size_t rowBytes) {
            for (int y = 0; y < previewH; ++y) {
                const auto* src = reinterpret_cast<const std::uint32_t*>(previewPixels.data() + y * stride);
                auto* row = reinterpret_cast<std::uint32_t*>(px + y * rowBytes);
                // Whole 32-bit pixels are reversed: in a row of four, pixel 0 comes from 3 and
                // pixel 1 from 2. Only the preview is mirrored, not the picture recordFrame()
                // encodes.
                for (int x = 0; x < previewW; ++x) row[x] = src[previewW - 1 - x];
            }
            return true;
        });
        if (!image) return;
        lastPreview = at;
        // Set before the task is queued: the task could otherwise clear the flag first, and
        // setting it afterwards would end the preview for good.
        previewPending.store(true);
        std::weak_ptr<Pipeline> weak = self;
        fnd::DispatchQueue::main().async([weak, image] {
            auto p = weak.lock();
            if (!p) return;
            p->previewPending.store(false);
            p->previewFrames.fetch_add(1);
            std::erase_if(p->previews->layers, [](const auto& w) { return w.expired(); });
            for (const auto& w : p->previews->layers)
                if (auto layer = w.lock()) layer->setContents(image);
        });
    }

    void recordFrame(const AVFrame* f, double at) {
        // Pairs with the release in record(): once this reads true, `take` is fully visible to
        // this thread.
        if (!recording.load(std::memory_order_acquire)) return;
        auto t = take;
        if (at < t->start || at >= t->end.load()) return;
        // At the time it was taken (a paced input's due time), as the sound is.
        const double seconds = at - t->start;
        // Converted only once there is room for it.
        const std::size_t bytes = static_cast<std::size_t>(outW) * outH * 3 / 2;
        // When the queue refuses the bytes only this picture is lost; later ones carry their own
        // times. After this, each way out has to give the bytes back or submit them with the
        // picture. 640 x 480 reserves 460800 bytes.
        if (!t->queue->reserve(bytes)) return;
        yuvSws.reset(sws_getCachedContext(yuvSws.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                          outW, outH, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        std::shared_ptr<AVFrame> yuv = yuvSws ? makeYuvFrame(outW, outH) : nullptr;
        if (!yuv) return t->queue->release(bytes);
        sws_scale(yuvSws.get(), f->data, f->linesize, 0, f->height, yuv->data, yuv->linesize);
        t->queue->submitReserved(bytes, [t, yuv, seconds] {
            if (t->encoder && t->encoder->addVideo(yuv.get(), seconds)) t->encoded.fetch_add(1);
        });
    }

    // The capture thread's body.
    void run(fnd::Thread& thread, const std::shared_ptr<Pipeline>& self, double t0) {
        // A paced input is read when picture k falls due, at t0 + k / fps: at 30 pictures a
        // second, number 45 is due 1.5 s in. A thread running late does not wait, and its pictures
        // keep their due times. A self-paced input is stamped with the clock when its picture
        // arrives.
        const bool paced = !input->selfPaced();
        std::int64_t k = 0;
        auto reachedEnd = [this](double at) {
            if (recording.load(std::memory_order_acquire) && at >= take->end.load()) endVideo();
        };
        while (!thread.isCancelled()) {
            double at = 0;
            if (paced) {
                at = t0 + static_cast<double>(k) / fps;
                reachedEnd(at);
                if (at > clock.now()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
            }
            bool timedOut = false;
            std::string why;
            const AVFrame* f = input->next(&timedOut, &why);
            if (!f) {
                if (thread.isCancelled()) break;
                if (timedOut) {
                    // Without this, a camera that gives no pictures would hold back the
                    // recording's end.
                    reachedEnd(clock.now());
                    continue;
                }
                log(why);
                break;
            }
            if (!paced) {
                at = clock.now();
                reachedEnd(at);
            }
            showPreview(f, at, self);
            recordFrame(f, at);
            ++k;
        }
        // Cleared before `recording` is looked at. The other way round, a recording begun and
        // stopped between the two steps would have the end of its pictures posted by neither this
        // thread nor stop().
        running.store(false);
        // Pictures stop here, whether asked to or not: the recording ends with what it has.
        if (recording.load(std::memory_order_acquire)) endVideo();
    }
};

int VideoRecorder::rotationFor(int) {
    // A desktop's cameras (a webcam on the monitor, a file, the pattern) do not turn with the
    // simulated phone: their pictures are upright in every interface orientation, as the
    // preview shows them, so the recording is not turned either.
    return 0;
}

std::shared_ptr<VideoRecorder> VideoRecorder::initWithPath(const std::string& path, const CaptureConfig& config,
                                                           const fnd::Clock& clock) {
    std::unique_ptr<AudioSource> audio;
    if (config.microphone != CaptureConfig::Microphone::None) {
        std::string why;
        audio = AudioSource::forConfig(config, clock, &why);
        if (!audio) {
            // A sound file that was asked for and cannot be used fails the whole recorder; with
            // another kind of microphone only the sound is given up.
            if (config.microphone == CaptureConfig::Microphone::File) {
                log("microphone: " + why);
                return nullptr;
            }
            log("recording pictures without sound: " + why);
        }
    }
    return initWithPath(path, config, clock, std::move(audio));
}

// `audio` may be null, for pictures without sound. Each failure is logged and gives a null
// recorder, so one that exists has an open camera.
std::shared_ptr<VideoRecorder> VideoRecorder::initWithPath(const std::string& path, const CaptureConfig& config,
                                                           const fnd::Clock& clock,
                                                           std::unique_ptr<AudioSource> audio) {
    if (config.camera == CaptureConfig::Camera::None) {
        log("no camera configured");
        return nullptr;
    }
    if (!CaptureFile::folderWritable(path)) {
        log("cannot write a recording at " + path);
        return nullptr;
    }
    if (!VideoEncoder::available()) {
        log("this FFmpeg has no libx264 encoder; no face commentary");
        return nullptr;
    }
    std::string why;
    auto pipeline = std::make_shared<Pipeline>(clock);
    pipeline->input = CameraInput::open(config, &why);
    if (!pipeline->input) {
        log(why);
        return nullptr;
    }
    const CameraInput& in = *pipeline->input;
    fitEven(in.width(), in.height(), kMaxSide, &pipeline->outW, &pipeline->outH);
    fitEven(in.width(), in.height(), kPreviewSide, &pipeline->previewW, &pipeline->previewH);
    pipeline->fps = in.fps();
    return std::make_shared<VideoRecorder>(path, std::move(pipeline), std::move(audio));
}

VideoRecorder::VideoRecorder(std::string path, std::shared_ptr<Pipeline> pipeline, std::unique_ptr<AudioSource> audio)
    : path_(std::move(path)), pipeline_(std::move(pipeline)), audio_(std::move(audio)) {}

VideoRecorder::~VideoRecorder() {
    // The file is finished on the encoding queue, which outlives us until it has.
    if (take_ && !stopped_) stop({});
    stopCapture();
}

int VideoRecorder::width() const { return pipeline_->outW; }
int VideoRecorder::height() const { return pipeline_->outH; }
int VideoRecorder::fps() const { return pipeline_->fps; }

VideoRecorder::Counts VideoRecorder::counts() const {
    Counts c;
    c.previewFrames = pipeline_->previewFrames.load();
    if (take_) {
        const EncodeQueue::Counts q = take_->queue->counts();
        c.capturedFrames = q.offered;
        c.droppedFrames = q.dropped;
        c.encodedFrames = take_->encoded.load();
        c.audioBuffers = take_->audioBuffers.load();
    }
    return c;
}

void VideoRecorder::setInterfaceOrientation(int orientation) {
    if (orientation >= 1 && orientation <= 4) orientation_ = orientation;
}

void VideoRecorder::startCapture() {
    if (capture_) return;
    pipeline_->input->resume();
    // Set before the thread exists: were it still false, stop() would take the camera for ended
    // and close the pictures early.
    pipeline_->running.store(true);
    auto p = pipeline_;
    // Pictures are due from this moment on, however late the thread gets going.
    const double t0 = p->clock.now();
    capture_ = fnd::Thread::create([p, t0](fnd::Thread& self) { p->run(self, p, t0); });
    capture_->start();
}

void VideoRecorder::stopCapture() {
    if (!capture_) return;
    // A recording just stopped still takes the pictures due before its end (the editor stops
    // the camera right after the recording): a short, bounded wait for the thread to get there.
    if (take_ && stopped_) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!take_->videoEndPosted.load() && pipeline_->running.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // join() returns only once run() has left its loop, so the input is interrupted and the thread
    // cancelled first. A recording not yet stopped gets no more pictures: run() posts their end on
    // its way out, while the sound goes on until stop().
    pipeline_->input->interrupt();
    capture_->cancel();
    capture_->join();
    capture_.reset();
}

void VideoRecorder::record() {
    // take_ is set only at the very end, so record() can be tried again after one of the early
    // returns below.
    if (take_) {
        log("this recorder has already recorded");
        return;
    }
    if (!capture_) startCapture();
    auto take = std::make_shared<Take>();
    take->path = path_;
    std::string why;
    // The recording is written under a temporary name, which the encoder opens by path, so the
    // descriptor itself is not needed.
    const int fd = CaptureFile::createBeside(path_, &take->tempPath, &why);
    if (fd < 0) {
        log(why);
        return;
    }
    ::close(fd);
    VideoEncoder::Settings s;
    s.width = pipeline_->outW;
    s.height = pipeline_->outH;
    s.fps = pipeline_->fps;
    s.rotation = rotationFor(orientation_);
    s.sampleRate = audio_ ? audio_->rate() : 0;
    take->encoder = VideoEncoder::create(take->tempPath, s, &why);
    if (!take->encoder) {
        log(why);
        ::unlink(take->tempPath.c_str());
        return;
    }
    take->queue = std::make_unique<EncodeQueue>("CameraEncoder", EncodeQueue::Limits{kMaxInFlight});
    take->start = pipeline_->clock.now();
    if (audio_) {
        take->rate = audio_->rate();
        take->timeline = std::make_unique<SoundTimeline>(take->start, take->rate, 1);
        // The microphone's stamps count from its start, which is (about) now on our clock.
        const double heardFrom = pipeline_->clock.now();
        auto sink = [take, heardFrom](const float* samples, std::size_t count, double at) {
            // The samples are copied because the queue works on them later. A block stamped 0.5
            // with heardFrom at 100 is laid at clock time 100.5.
            auto buffer = std::make_shared<std::vector<float>>(samples, samples + count);
            take->audioBuffers.fetch_add(1);
            take->queue->submit([take, buffer, at = heardFrom + at] { take->laySound(buffer->data(), buffer->size(), at); });
        };
        // The sound track is already set up when this fails; endSound() then fills it with silence
        // as long as the recording.
        if (!audio_->start(sink, &why)) log("recording pictures without sound: " + why);
    }
    take_ = take;
    pipeline_->take = take;
    pipeline_->recording.store(true, std::memory_order_release);
}

void VideoRecorder::stop(std::function<void()> completion) {
    if (!take_) {
        log("stop without a recording");
        if (completion) fnd::DispatchQueue::main().async(std::move(completion));
        return;
    }
    // A later stop's completion waits for the same file (main thread only).
    if (stopped_) {
        if (completion) laterCompletions_->push_back(std::move(completion));
        return;
    }
    stopped_ = true;
    // Captures the list of later callbacks and not the recorder, which may be gone when the file
    // is done. The first caller is told first, the others in the order they came.
    take_->completion = [first = std::move(completion), later = laterCompletions_] {
        if (first) first();
        for (auto& c : *later) c();
        later->clear();
    };
    // Stored before the sound's end is queued, because endSound() reads it; from here on the
    // capture thread refuses pictures due at or after it.
    take_->end.store(pipeline_->clock.now());
    // The microphone gives what is due up to now; then its part of the file is complete.
    if (audio_) audio_->stop();
    auto t = take_;
    t->queue->submit([t] {
        t->endSound();
        t->audioEnded = true;
        t->finishIfDone();
    });
    // A capture thread that ended before record() saw no recording and posted no end of the
    // pictures, so it is done here.
    if (!pipeline_->running.load()) pipeline_->endVideo();
}

std::shared_ptr<av::CaptureVideoPreviewLayer> VideoRecorder::createVideoPreviewLayer() {
    auto layer = av::CaptureVideoPreviewLayer::layer();
    // Held weakly: the caller owns the layer, and one that has been let go is dropped from the
    // list at the next preview.
    pipeline_->previews->layers.push_back(layer);
    return layer;
}

}  // namespace sdk
