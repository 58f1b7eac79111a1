// The reference host's commentary recorders over real files, on the run loop's manual clock.
#include "host/DGKDevice.h"
#include "host/HXE_AudioRecorder.h"
#include "host/HXE_VideoRecorder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/media/MediaFile.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"
#include "sdk/capture/AudioRecorder.h"
#include "sdk/capture/AudioSource.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/LevelMeter.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/capture/VideoEncoder.h"
#include "sdk/capture/VideoRecorder.h"
#include "sdk/capture/VirtualMicrophone.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/sdk/fixture/SyncClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cairo.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using sdk::CaptureConfig;

constexpr double kTau = 6.283185307179586;

// A mono 16-bit WAV of `s`.
std::string writeWav(const std::string& path, const std::vector<float>& s, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    return path;
}

// A mono WAV: `toneSeconds` of a 440 Hz sine at half scale, then `silentSeconds` of silence.
std::string writeTone(const std::string& path, double toneSeconds, double silentSeconds, int rate = 44100) {
    const auto tone = static_cast<std::size_t>(toneSeconds * rate);
    std::vector<float> s(tone + static_cast<std::size_t>(silentSeconds * rate), 0.0f);
    for (std::size_t i = 0; i < tone; ++i) s[i] = 0.5f * static_cast<float>(std::sin(kTau * 440.0 * i / rate));
    return writeWav(path, s, rate);
}

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A 30-a-second clip of grey pictures whose luma `luma(picture, x)` gives for each column.
std::string writeClip(const std::string& path, int width, int height, int frames,
                      const std::function<int(int, int)>& luma) {
    sdk::VideoEncoder::Settings s;
    s.width = width;
    s.height = height;
    s.fps = 30;
    std::string why;
    auto enc = sdk::VideoEncoder::create(path, s, &why);
    EXPECT_TRUE(enc) << why;
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = s.width;
    f->height = s.height;
    av_frame_get_buffer(f, 0);
    for (int i = 0; i < frames; ++i) {
        av_frame_make_writable(f);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(luma(i, x));
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < s.height / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, s.width / 2);
        enc->addVideo(f, static_cast<double>(i) / s.fps);
    }
    EXPECT_TRUE(enc->finish(&why)) << why;
    av_frame_free(&f);
    return path;
}

// A clip whose left half is white and right half black, for telling a mirror from the original.
std::string writeHalves(const std::string& path, int frames) {
    return writeClip(path, 160, 120, frames, [](int, int x) { return x < 80 ? 235 : 16; });
}

// A camera's clip for sync: 320x180, black with a white picture at each of `flashes` (picture
// numbers).
std::string writeFlashes(const std::string& path, int frames, const std::vector<int>& flashes) {
    return writeClip(path, 320, 180, frames, [&](int i, int) {
        return std::find(flashes.begin(), flashes.end(), i) != flashes.end() ? 235 : 16;
    });
}

// A mono WAV of silence with a 10 ms, 2 kHz click starting at each of `clicks` (seconds).
std::string writeClicks(const std::string& path, double seconds, const std::vector<double>& clicks, int rate = 48000) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (double at : clicks)
        for (int i = 0; i < rate / 100; ++i) {
            const auto k = static_cast<std::size_t>(std::llround(at * rate)) + static_cast<std::size_t>(i);
            if (k < s.size()) s[k] = 0.8f * static_cast<float>(std::sin(kTau * 2000.0 * i / rate));
        }
    return writeWav(path, s, rate);
}

// Files in `dir` other than `keep`: a temporary left behind shows up here.
std::vector<std::string> strays(const std::string& dir, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != keep && e.path().extension() != ".wav" && e.path().extension() != ".txt")
            out.push_back(e.path().filename().string());
    return out;
}

struct Streams {
    AVCodecID video = AV_CODEC_ID_NONE, audio = AV_CODEC_ID_NONE;
};

Streams streamsOf(const std::string& path) {
    Streams s;
    auto file = av::MediaFile::open(path);
    if (!file) return s;
    if (file->videoStream() >= 0) s.video = file->stream(file->videoStream())->codecpar->codec_id;
    if (file->audioStream() >= 0) s.audio = file->stream(file->audioStream())->codecpar->codec_id;
    return s;
}

double seconds(const av::MediaTime& t) { return t.timescale > 0 ? static_cast<double>(t.value) / t.timescale : 0; }

// Reads an ARGB32 pixel's green byte.
int greenAt(const ui::Image& image, int x, int y) {
    cairo_surface_t* s = image.cairoSurface();
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return (reinterpret_cast<const std::uint32_t*>(row)[x] >> 8) & 0xff;
}

class CaptureTest : public sdktest::HostTest {
protected:
    const fnd::Clock& clock() { return fnd::RunLoop::main().clock(); }

    // Moves the clock one picture at a time and lets the capture threads catch up after each
    // step, so a test never outruns them.
    void advanceCapture(double secondsToGo, const std::function<bool()>& caughtUp) {
        const double step = 1.0 / 30;
        for (double left = secondsToGo; left > 1e-9; left -= step) {
            fnd::RunLoop::main().advance(std::min(step, left));
            ASSERT_TRUE(settle(caughtUp));
        }
    }

    // Polls a condition that capture threads make true (they post nothing to wait on), running
    // the main thread's posts meanwhile; bounded real time.
    static bool settle(const std::function<bool()>& done, double timeout = 10) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            fnd::RunLoop::main().runPending();
        }
        return true;
    }

    // Records `seconds` of a 30-a-second camera, the capture thread caught up at each step, and
    // waits for the file.
    void recordFor(sdk::VideoRecorder& rec, double secondsToGo) {
        rec.record();
        const double startedAt = clock().now();
        advanceCapture(secondsToGo, [&] {
            const auto n = rec.counts();
            return n.capturedFrames + 1 >= static_cast<std::int64_t>((clock().now() - startedAt) * 30) &&
                   n.encodedFrames + n.droppedFrames == n.capturedFrames;
        });
        bool done = false;
        rec.stop([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    CaptureConfig micFile(const std::string& file) {
        CaptureConfig c;
        c.microphone = CaptureConfig::Microphone::File;
        c.microphoneFile = file;
        return c;
    }
};

// A source that gives `buffers` buffers at start, then nothing, as a device that goes away does.
class FadingSource final : public sdk::AudioSource {
public:
    FadingSource(int buffers, bool opens) : buffers_(buffers), opens_(opens) {}
    int rate() const override { return 48000; }
    bool start(Sink sink, std::string* error) override {
        if (!opens_) {
            *error = "device is gone";
            return false;
        }
        std::vector<float> b(1024, 0.25f);
        for (int i = 0; i < buffers_; ++i) sink(b.data(), b.size(), i * 1024.0 / 48000);
        return true;
    }
    void stop() override {}

private:
    int buffers_;
    bool opens_;
};

TEST(LevelMeterTest, MapsDecibelsLinearlyFromMinusSixty) {
    struct Case {
        double rms;
        float level;
    } cases[] = {{1.0, 1.0f}, {0.1, 2.0f / 3}, {0.001, 0.0f}, {1e-6, 0.0f}, {0.0, 0.0f}, {2.0, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(sdk::LevelMeter::levelOfRms(c.rms), c.level, 1e-4) << c.rms;
}

TEST_F(CaptureTest, VirtualMicrophoneRecordsClockTimeAsCafAndMeters) {
    const std::string dir = scratch("mic");
    const std::string path = dir + "/comment.caf";
    auto rec = sdk::AudioRecorder::initWithPath(path, micFile(writeTone(dir + "/tone.wav", 1.0, 3.0)), clock());
    ASSERT_TRUE(rec);
    rec->setMeteringEnabled(true);
    ASSERT_TRUE(rec->start());
    const double startedAt = clock().now();
    auto caughtUp = [&] {
        return rec->capturedFrames() + 1024 >= static_cast<std::int64_t>((clock().now() - startedAt) * 48000);
    };
    advanceCapture(0.9, caughtUp);
    EXPECT_GT(rec->level(), 0.7f);  // a half-scale sine: -9 dBFS
    advanceCapture(1.1, caughtUp);
    EXPECT_LT(rec->level(), 0.05f);
    rec->setMeteringEnabled(false);
    EXPECT_EQ(rec->level(), 0.0f);
    EXPECT_FALSE(fs::exists(path)) << "nothing at the path while recording";
    rec->stop();

    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    auto player = av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), nullptr);
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 2.0, 1024.0 / 48000);
    EXPECT_TRUE(strays(dir, "comment.caf").empty());
}

// A full-scale square wave resampled up rings past full scale in the filter; the microphone
// still gives no sample beyond it.
TEST_F(CaptureTest, VirtualMicrophoneNeverGoesPastFullScale) {
    const std::string path = scratch("micpeak") + "/square.wav";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> square(800);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 4) % 2 ? -32768 : 32767;
    sf_writef_short(f, square.data(), static_cast<sf_count_t>(square.size()));
    sf_close(f);

    fnd::ManualClock manual;
    std::string error;
    auto mic = sdk::VirtualMicrophone::load(path, 48000, manual, &error);
    ASSERT_TRUE(mic) << error;
    float peak = 0;
    std::size_t frames = 0;
    ASSERT_TRUE(mic->start(
        [&](const float* s, std::size_t n, double) {
            for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(s[i]));
            frames += n;
        },
        &error));
    manual.set(0.1);
    mic->stop();
    EXPECT_EQ(frames, 4800u);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.9f);
}

TEST_F(CaptureTest, AudioRecorderRefusesWhatCannotRecord) {
    const std::string dir = scratch("micbad");
    writeBytes(dir + "/damaged.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(40, '\x7f'));
    writeBytes(dir + "/notes.txt", "not a sound at all\n");
    const std::string tone = writeTone(dir + "/tone.wav", 0.2, 0);
    // 2 KB at 2 Hz: at 48 kHz it would be 24000 times as long.
    const std::string slow = writeTone(dir + "/slow.wav", 0, 1000, 2);
    struct Case {
        const char* what;
        std::string path;
        CaptureConfig config;
    } cases[] = {
        {"no microphone", dir + "/a.caf", CaptureConfig{}},
        {"damaged sound", dir + "/a.caf", micFile(dir + "/damaged.wav")},
        {"not sound", dir + "/a.caf", micFile(dir + "/notes.txt")},
        {"missing sound", dir + "/a.caf", micFile(dir + "/missing.wav")},
        {"a sound that resampling would make too long", dir + "/a.caf", micFile(slow)},
        {"missing folder", dir + "/no/such/a.caf", micFile(tone)},
        {"folder is a file", dir + "/tone.wav/a.caf", micFile(tone)},
        {"path is a folder", dir + "/", micFile(tone)},
    };
    for (const auto& c : cases) EXPECT_FALSE(sdk::AudioRecorder::initWithPath(c.path, c.config, clock())) << c.what;
    EXPECT_TRUE(strays(dir, "").empty());
}

TEST_F(CaptureTest, AudioRecorderLifecycleFaults) {
    const std::string dir = scratch("miclife");
    const std::string tone = writeTone(dir + "/tone.wav", 1.0, 0);
    const std::string path = dir + "/comment.caf";

    // Stop without start, start twice, stop twice.
    auto rec = sdk::AudioRecorder::initWithPath(path, micFile(tone), clock());
    ASSERT_TRUE(rec);
    rec->stop();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(rec->start());
    EXPECT_TRUE(rec->start());
    fnd::RunLoop::main().advance(0.5);
    rec->stop();
    rec->stop();
    ASSERT_TRUE(fs::exists(path));

    // Destroyed while recording: the file is finished, not left half-written.
    fs::remove(path);
    rec = sdk::AudioRecorder::initWithPath(path, micFile(tone), clock());
    ASSERT_TRUE(rec->start());
    fnd::RunLoop::main().advance(0.25);
    rec.reset();
    auto player = av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), nullptr);
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 0.25, 1024.0 / 48000);

    // The folder went away between making the recorder and starting it.
    const std::string gone = dir + "/gone";
    fs::create_directories(gone);
    rec = sdk::AudioRecorder::initWithPath(gone + "/c.caf", micFile(tone), clock());
    ASSERT_TRUE(rec);
    fs::remove(gone);
    EXPECT_FALSE(rec->start());
    EXPECT_TRUE(strays(dir, "comment.caf").empty());
}

TEST_F(CaptureTest, DeviceThatFailsOrFallsSilentGivesAWholeFileOrNone) {
    const std::string dir = scratch("micdev");
    // A device that cannot open: start is false and nothing is left behind.
    auto rec = sdk::AudioRecorder::initWithSource(dir + "/a.caf", std::make_unique<FadingSource>(0, false));
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->start());
    rec->stop();
    EXPECT_TRUE(strays(dir, "").empty());

    // Delivers three buffers, then nothing: a whole file of them. Nothing at all: no file, as
    // for a failure (a commentary with no sound is not one).
    for (int buffers : {3, 0}) {
        const std::string path = dir + "/b" + std::to_string(buffers) + ".caf";
        rec = sdk::AudioRecorder::initWithSource(path, std::make_unique<FadingSource>(buffers, true));
        ASSERT_TRUE(rec->start());
        rec->stop();
        if (buffers == 0) {
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(strays(dir, "b3.caf").empty()) << "nothing left behind";
            continue;
        }
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << buffers;
        sf_close(f);
        EXPECT_EQ(info.frames, buffers * 1024);
    }
}

TEST_F(CaptureTest, HostProfileAndFactoriesFollowTheConfiguration) {
    const std::string dir = scratch("host");
    const std::string tone = writeTone(dir + "/tone.wav", 0.2, 0);
    auto hasHeadset = [] {
        const auto& r = DGKDevice::profile().audioRoutes;
        return std::find(r.begin(), r.end(), "AudioRouteHeadsetInOut") != r.end();
    };
    // The default: nothing to record with.
    EXPECT_FALSE(DGKDevice::profile().microphone);
    EXPECT_FALSE(DGKDevice::profile().frontCamera);
    EXPECT_FALSE(hasHeadset());
    EXPECT_FALSE(host->audioRecorderWithPath(dir + "/c.caf"));
    EXPECT_FALSE(host->videoRecorderWithPath(dir + "/c.mp4"));

    CaptureConfig c = micFile(tone);
    c.camera = CaptureConfig::Camera::TestPattern;
    c.headset = true;
    host->setCaptureConfig(c);
    EXPECT_TRUE(DGKDevice::profile().microphone);
    EXPECT_TRUE(DGKDevice::profile().frontCamera);
    EXPECT_TRUE(hasHeadset());
    // Made off the main thread, as the editor's commentary queue does, through the seam.
    std::shared_ptr<HXE_AudioRecorder> voice;
    std::shared_ptr<HXE_VideoRecorder> face;
    auto queue = fnd::DispatchQueue::create("CommentQueue");
    queue->async([&] {
        voice = HXE_AudioRecorder::initWithPath(dir + "/c.caf");
        face = HXE_VideoRecorder::initWithPath(dir + "/c.mp4");
    });
    queue->waitUntilIdle();
    ASSERT_TRUE(voice);
    ASSERT_TRUE(face);
    ASSERT_TRUE(voice->start());
    fnd::RunLoop::main().advance(0.1);
    voice->stop();
    EXPECT_TRUE(fs::exists(dir + "/c.caf"));

    // The machine's own microphone counts only when SDL reports one (none in CI).
    c = CaptureConfig{};
    c.microphone = CaptureConfig::Microphone::Device;
    host->setCaptureConfig(c);
    const bool device = sdk::SdlMicrophone::available();
    EXPECT_EQ(DGKDevice::profile().microphone, device);
    EXPECT_FALSE(hasHeadset());
    if (!device) {
        EXPECT_FALSE(host->audioRecorderWithPath(dir + "/c.caf"));
    }
}

TEST_F(CaptureTest, TestPatternWithMicrophoneRecordsH264AndAac) {
    const std::string dir = scratch("cam");
    const std::string path = dir + "/comment.mp4";
    CaptureConfig c = micFile(writeTone(dir + "/tone.wav", 3.0, 0));
    c.camera = CaptureConfig::Camera::TestPattern;
    auto rec = sdk::VideoRecorder::initWithPath(path, c, clock());
    ASSERT_TRUE(rec);
    auto layer = rec->createVideoPreviewLayer();
    rec->startCapture();
    advanceCapture(0.2, [&] { return layer->contents() != nullptr; });
    rec->record();
    const double startedAt = clock().now();
    const int fps = rec->fps();
    auto caughtUp = [&] {
        const auto n = rec->counts();
        // Within a picture: due times and the stepped clock are sums of thirtieths, not exact.
        const auto due = static_cast<std::int64_t>((clock().now() - startedAt) * fps) - 1;
        return n.capturedFrames >= due && n.encodedFrames + n.droppedFrames == n.capturedFrames;
    };
    advanceCapture(2.0, caughtUp);
    bool done = false;
    rec->stop([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    rec->stopCapture();
    EXPECT_EQ(rec->counts().droppedFrames, 0);
    EXPECT_GT(rec->counts().audioBuffers, 0);

    const Streams s = streamsOf(path);
    EXPECT_EQ(s.video, AV_CODEC_ID_H264);
    EXPECT_EQ(s.audio, AV_CODEC_ID_AAC);
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    ASSERT_TRUE(asset->isReadable()) << asset->error();
    EXPECT_NEAR(seconds(asset->duration()), 2.0, 1.0 / fps + 1e-3);
    EXPECT_EQ(asset->naturalWidth(), 640);
    EXPECT_EQ(asset->naturalHeight(), 480);
    EXPECT_TRUE(strays(dir, "comment.mp4").empty());
}

TEST_F(CaptureTest, VirtualCameraLoopsMirrorsPreviewAndRecordsUprightInPortrait) {
    const std::string dir = scratch("camfile");
    const std::string path = dir + "/comment.mp4";
    CaptureConfig c;
    c.camera = CaptureConfig::Camera::File;
    c.cameraPath = writeHalves(dir + "/halves.mp4", 15);  // half a second, so it loops
    auto rec = sdk::VideoRecorder::initWithPath(path, c, clock());
    ASSERT_TRUE(rec);
    rec->setInterfaceOrientation(1);
    auto layer = rec->createVideoPreviewLayer();
    rec->startCapture();
    advanceCapture(0.1, [&] { return layer->contents() != nullptr; });
    const auto& image = *layer->contents();
    EXPECT_LT(greenAt(image, 5, image.pixelHeight() / 2), 60) << "the white half is on the right in a mirror";
    EXPECT_GT(greenAt(image, image.pixelWidth() - 5, image.pixelHeight() / 2), 200);

    ASSERT_NO_FATAL_FAILURE(recordFor(*rec, 1.5));
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    ASSERT_TRUE(asset->isReadable()) << asset->error();
    EXPECT_NEAR(seconds(asset->duration()), 1.5, 1.0 / 30 + 1e-3);
    // Recorded as the preview shows it: a desktop camera does not turn with the phone.
    EXPECT_EQ(asset->preferredRotation(), 0);
    EXPECT_EQ(streamsOf(path).audio, AV_CODEC_ID_NONE);
}

// A microphone with a clock of its own: it hears from `delay` seconds after start() (before it
// when negative), gives `fast` times a clock second's samples a second, and hears a click at
// each of `clicks` (clock seconds after start()). Each buffer is stamped with when its first
// sample was heard.
class DriftingMicrophone final : public sdk::AudioSource {
public:
    DriftingMicrophone(const fnd::Clock& clock, std::vector<double> clicks, double delay, double fast)
        : clock_(clock), clicks_(std::move(clicks)), delay_(delay), fast_(fast) {}
    ~DriftingMicrophone() override { stop(); }
    int rate() const override { return kRate; }
    bool start(Sink sink, std::string*) override {
        sink_ = std::move(sink);
        startedAt_ = clock_.now();
        thread_ = std::thread([this] {
            while (!quit_.load()) {
                deliver();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    void stop() override {
        if (!thread_.joinable()) return;
        quit_.store(true);
        thread_.join();
        deliver();
        sink_ = {};
    }

private:
    static constexpr int kRate = 48000, kBuffer = 1024;
    double heardAt(std::int64_t sample) const { return delay_ + static_cast<double>(sample) / (kRate * fast_); }
    float heard(double t) const {
        for (double c : clicks_)
            if (t >= c && t < c + 0.01) return 0.8f * static_cast<float>(std::sin(kTau * 2000.0 * (t - c)));
        return 0.0f;
    }
    void deliver() {
        const double now = clock_.now() - startedAt_;
        std::vector<float> b(kBuffer);
        for (; heardAt(sent_ + kBuffer) <= now; sent_ += kBuffer) {
            for (int i = 0; i < kBuffer; ++i) b[static_cast<std::size_t>(i)] = heard(heardAt(sent_ + i));
            sink_(b.data(), b.size(), heardAt(sent_));
        }
    }

    const fnd::Clock& clock_;
    std::vector<double> clicks_;
    double delay_, fast_, startedAt_ = 0;
    std::int64_t sent_ = 0;
    Sink sink_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
};

// A flash in the camera's clip and a click heard by the microphone at the same moment come out
// together in the recording, which starts partway into the camera's run: from a sound file, and
// from a device that starts late or early or whose clock runs fast or slow.
TEST_F(CaptureTest, CommentaryKeepsItsSoundWithItsPicture) {
    const double lead = 0.2;  // the camera runs this long before the recording starts
    const std::vector<double> events = {0.5, 1.3, 2.1, 2.9};
    struct Case {
        const char* what;
        bool device;
        double delay, fast;
    };
    const Case cases[] = {
        {"sound file", false, 0, 1},
        {"device hears 100 ms late", true, 0.1, 1},
        {"device hears from 30 ms before the start", true, -0.03, 1},
        {"device clock 0.6 % fast", true, 0, 1.006},
        {"device clock 0.6 % slow", true, 0, 0.994},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = scratch("camsync" + std::to_string(n++));
        const std::string path = dir + "/comment.mp4";
        std::vector<int> flashes;
        for (double e : events) flashes.push_back(static_cast<int>(std::lround((e + lead) * 30)));
        CaptureConfig c = micFile(writeClicks(dir + "/clicks.wav", 3.5, events));
        c.camera = CaptureConfig::Camera::File;
        c.cameraPath = writeFlashes(dir + "/flashes.mp4", 120, flashes);
        auto rec = k.device ? sdk::VideoRecorder::initWithPath(
                                  path, c, clock(), std::make_unique<DriftingMicrophone>(clock(), events, k.delay, k.fast))
                            : sdk::VideoRecorder::initWithPath(path, c, clock());
        ASSERT_TRUE(rec);
        rec->startCapture();
        advanceCapture(lead, [] { return true; });
        ASSERT_NO_FATAL_FAILURE(recordFor(*rec, 3.3));
        rec->stopCapture();
        ASSERT_EQ(rec->counts().droppedFrames, 0);

        const auto offsets = sdktest::SyncClip::offsets(path, events);
        ASSERT_EQ(offsets.size(), events.size());
        for (std::size_t i = 0; i < offsets.size(); ++i)
            EXPECT_LE(std::abs(offsets[i]), 1.0 / 60) << "click minus flash at " << events[i] << " s: " << offsets[i];
    }
}

TEST_F(CaptureTest, VideoRecorderRefusesWhatCannotRecord) {
    const std::string dir = scratch("cambad");
    writeBytes(dir + "/notes.txt", "not a video\n");
    writeBytes(dir + "/damaged.wav", std::string("RIFF\x24\x00\x00\x00WAVE", 12) + std::string(30, '\x01'));
    auto camera = [](CaptureConfig::Camera kind, std::string path = {}) {
        CaptureConfig c;
        c.camera = kind;
        c.cameraPath = std::move(path);
        return c;
    };
    CaptureConfig damagedMic = camera(CaptureConfig::Camera::TestPattern);
    damagedMic.microphone = CaptureConfig::Microphone::File;
    damagedMic.microphoneFile = dir + "/damaged.wav";
    struct Case {
        const char* what;
        std::string path;
        CaptureConfig config;
    } cases[] = {
        {"no camera", dir + "/a.mp4", CaptureConfig{}},
        {"camera file not video", dir + "/a.mp4", camera(CaptureConfig::Camera::File, dir + "/notes.txt")},
        {"camera file missing", dir + "/a.mp4", camera(CaptureConfig::Camera::File, dir + "/none.mp4")},
        {"sound-only camera file", dir + "/a.mp4",
         camera(CaptureConfig::Camera::File, std::string(HOVREX_MEDIA_CLIPS) + "/audio.m4a")},
        {"device that is no camera", dir + "/a.mp4", camera(CaptureConfig::Camera::Device, "/dev/null")},
        {"device that is a file", dir + "/a.mp4", camera(CaptureConfig::Camera::Device, dir + "/notes.txt")},
        {"damaged microphone file", dir + "/a.mp4", damagedMic},
        {"unwritable folder", dir + "/no/a.mp4", camera(CaptureConfig::Camera::TestPattern)},
    };
    for (const auto& c : cases) EXPECT_FALSE(sdk::VideoRecorder::initWithPath(c.path, c.config, clock())) << c.what;
    EXPECT_TRUE(strays(dir, "").empty());
}

TEST_F(CaptureTest, VideoRecorderLifecycleFaults) {
    const std::string dir = scratch("camlife");
    CaptureConfig pattern;
    pattern.camera = CaptureConfig::Camera::TestPattern;
    int completions = 0;

    // Stop without record still answers, and leaves nothing.
    auto rec = sdk::VideoRecorder::initWithPath(dir + "/a.mp4", pattern, clock());
    ASSERT_TRUE(rec);
    rec->stop([&] { ++completions; });
    ASSERT_TRUE(runUntil([&] { return completions == 1; }));
    EXPECT_FALSE(fs::exists(dir + "/a.mp4"));

    // Stop twice: both completions run once the file is there.
    rec->startCapture();
    rec->record();
    fnd::RunLoop::main().advance(0.3);
    rec->stop([&] { ++completions; });
    rec->stop([&] {
        ++completions;
        EXPECT_TRUE(fs::exists(dir + "/a.mp4"));
    });
    ASSERT_TRUE(runUntil([&] { return completions == 3; }));
    rec->stopCapture();
    rec->stopCapture();

    // Destroyed while recording: the file is still finished and moved to its path.
    rec = sdk::VideoRecorder::initWithPath(dir + "/b.mp4", pattern, clock());
    rec->startCapture();
    rec->record();
    fnd::RunLoop::main().advance(0.3);
    rec.reset();
    ASSERT_TRUE(settle([&] { return fs::exists(dir + "/b.mp4"); }));
    EXPECT_EQ(streamsOf(dir + "/b.mp4").video, AV_CODEC_ID_H264);

    // Nothing captured (stopped at the moment it started): no file, and the completion runs.
    rec = sdk::VideoRecorder::initWithPath(dir + "/d.mp4", pattern, clock());
    rec->record();
    rec->stop([&] { ++completions; });
    ASSERT_TRUE(runUntil([&] { return completions == 4; }));
    EXPECT_FALSE(fs::exists(dir + "/d.mp4"));
    rec.reset();

    // A camera file with a video track but no pictures is refused up front.
    CaptureConfig blank;
    blank.camera = CaptureConfig::Camera::File;
    blank.cameraPath = std::string(HOVREX_MEDIA_CLIPS) + "/zero_length.mp4";
    EXPECT_FALSE(sdk::VideoRecorder::initWithPath(dir + "/c.mp4", blank, clock()));
    rec.reset();
    EXPECT_EQ(strays(dir, "a.mp4"), std::vector<std::string>{"b.mp4"});
}

}  // namespace
