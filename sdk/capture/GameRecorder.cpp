#include "sdk/capture/GameRecorder.h"

#include "platform/foundation/DispatchQueue.h"
#include "sdk/media/Mp4Remux.h"
#include "sdk/media/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace sdk {

namespace {

constexpr int kSoundRate = 48000;
// Without a sound source known at the start, the first pictures wait this long for the game's
// first sound before the file is made without a sound track.
constexpr std::size_t kPicturesAwaitingSound = 15;

}  // namespace

// What the main thread and the encoding queue share; the rest is the queue's alone.
struct GameRecorder::Encoder {
    Settings settings;
    double start = 0;
    int lockFd = -1;
    std::atomic<int> inFlight{0};
    std::atomic<std::int64_t> captured{0}, dropped{0}, encoded{0}, soundFrames{0};
    std::atomic<bool> failed{false};
    std::function<void(const std::string&)> onFailure;  // main thread

    // The queue's.
    std::unique_ptr<Mp4Writer> writer;
    bool opened = false, withSound = false, soundSeen = false, finished = false;
    std::string failure;
    SwsContext* sws = nullptr;
    AVFrame* yuv = nullptr;
    AVFrame* aframe = nullptr;
    SwrContext* swr = nullptr;
    int swrRate = 0, swrChannels = 0;
    std::vector<float> left, right;  // sound not yet a whole AAC frame
    std::vector<Picture> awaiting;   // first pictures, until it is known whether sound comes
    std::int64_t lastPts = -1, soundPts = 0;
    int width = 0, height = 0;

    ~Encoder() {
        sws_freeContext(sws);
        swr_free(&swr);
        av_frame_free(&yuv);
        av_frame_free(&aframe);
        if (lockFd >= 0) ::close(lockFd);
    }

    void fail(const std::string& why, const std::shared_ptr<Encoder>& self) {
        if (failed.exchange(true)) return;
        failure = why;
        fnd::DispatchQueue::main().async([self, why] {
            if (self->onFailure) self->onFailure(why);
        });
    }

    bool open(int w, int h, const std::shared_ptr<Encoder>& self) {
        width = std::max(2, w & ~1);
        height = std::max(2, h & ~1);
        Mp4Writer::Options o;
        o.width = width;
        o.height = height;
        o.timeBase = AVRational{1, 1000};
        o.frameRate = AVRational{settings.fps, 1};
        o.video = X264Setup::live(settings.fps, 4);  // a key picture, so a fragment, a second
        o.video.preset = settings.preset;
        o.video.crf = settings.crf;
        o.sound = withSound = settings.sound || soundSeen;
        o.soundRate = kSoundRate;
        o.soundChannels = 2;
        o.fragmented = true;
        writer = std::make_unique<Mp4Writer>();
        std::string why;
        yuv = av_frame_alloc();
        aframe = av_frame_alloc();
        if (!yuv || !aframe || !writer->open(settings.partialPath, o, &why)) {
            fail(why.empty() ? "out of memory" : why, self);
            writer.reset();
            return false;
        }
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = width;
        yuv->height = height;
        if (av_frame_get_buffer(yuv, 0) < 0) {
            fail("out of memory", self);
            return false;
        }
        opened = true;
        writeSound(false, self);
        return true;
    }

    void picture(const Picture& p, const std::shared_ptr<Encoder>& self) {
        if (failed.load() || finished) return;
        if (settings.beforePicture) settings.beforePicture();
        if (!opened && !settings.sound && !soundSeen && awaiting.size() < kPicturesAwaitingSound) {
            awaiting.push_back(p);
            return;
        }
        if (!opened && !openWithAwaiting(p.width, p.height, self)) return;
        encode(p, self);
    }

    // Opens the file and encodes the pictures that waited for it.
    bool openWithAwaiting(int w, int h, const std::shared_ptr<Encoder>& self) {
        if (!awaiting.empty()) w = awaiting.front().width, h = awaiting.front().height;
        if (!open(w, h, self)) return false;
        for (const Picture& waited : awaiting) encode(waited, self);
        awaiting.clear();
        return true;
    }

    void encode(const Picture& p, const std::shared_ptr<Encoder>& self) {
        if (failed.load()) return;
        const std::int64_t pts = std::llround((p.time - start) * 1000);
        if (pts <= lastPts) return;  // pictures only go forward
        const AVPixelFormat format = p.rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB32;
        sws = sws_getCachedContext(sws, p.width, p.height, format, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws || av_frame_make_writable(yuv) < 0) return fail("cannot convert the picture", self);
        const std::uint8_t* src[4] = {p.pixels, nullptr, nullptr, nullptr};
        const int srcStride[4] = {p.stride, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, p.height, yuv->data, yuv->linesize);
        yuv->pts = lastPts = pts;
        std::string why;
        if (!writer->writePicture(yuv, &why)) return fail(why, self);
        encoded.fetch_add(1);
    }

    void sound(const std::vector<float>& samples, int rate, int channels, double at, const std::shared_ptr<Encoder>& self) {
        if (failed.load() || finished || rate <= 0 || channels <= 0) return;
        if (!soundSeen && at > start) {
            // The first sound came after the start (a device warming up): silence until then.
            const auto gap = static_cast<std::size_t>(std::llround((at - start) * kSoundRate));
            if (gap < static_cast<std::size_t>(10 * kSoundRate)) {
                left.resize(left.size() + gap, 0.0f);
                right.resize(right.size() + gap, 0.0f);
                soundFrames.fetch_add(static_cast<std::int64_t>(gap));
            }
        }
        soundSeen = true;
        if (!opened && !awaiting.empty() && !openWithAwaiting(0, 0, self)) return;
        if (opened && !withSound) return;
        if (!swr || rate != swrRate || channels != swrChannels) {
            swr_free(&swr);
            AVChannelLayout in{}, out{};
            av_channel_layout_default(&in, channels);
            av_channel_layout_default(&out, 2);
            if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, kSoundRate, &in, AV_SAMPLE_FMT_FLT, rate, 0,
                                    nullptr) < 0 ||
                swr_init(swr) < 0)
                return fail("cannot convert the sound", self);
            swrRate = rate;
            swrChannels = channels;
        }
        const int frames = static_cast<int>(samples.size() / channels);
        const int room = swr_get_out_samples(swr, frames);
        if (room <= 0) return;
        const std::size_t end = left.size();
        left.resize(end + room);
        right.resize(end + room);
        std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left.data() + end),
                                reinterpret_cast<std::uint8_t*>(right.data() + end)};
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
        const int got = swr_convert(swr, out, room, in, frames);
        left.resize(end + std::max(0, got));
        right.resize(end + std::max(0, got));
        soundFrames.fetch_add(std::max(0, got));
        writeSound(false, self);
    }

    // Whole AAC frames of what is pending; at the end, the rest too.
    void writeSound(bool end, const std::shared_ptr<Encoder>& self) {
        if (!opened || !withSound || failed.load()) return;
        const std::size_t frame = writer->soundFrameSize() > 0 ? writer->soundFrameSize() : 1024;
        std::size_t done = 0;
        while (left.size() - done >= frame || (end && left.size() > done)) {
            const std::size_t n = std::min(frame, left.size() - done);
            av_frame_unref(aframe);
            aframe->format = AV_SAMPLE_FMT_FLTP;
            aframe->sample_rate = kSoundRate;
            aframe->nb_samples = static_cast<int>(n);
            av_channel_layout_default(&aframe->ch_layout, 2);
            if (av_frame_get_buffer(aframe, 0) < 0) return fail("out of memory", self);
            std::memcpy(aframe->data[0], left.data() + done, n * sizeof(float));
            std::memcpy(aframe->data[1], right.data() + done, n * sizeof(float));
            aframe->pts = soundPts;
            soundPts += static_cast<std::int64_t>(n);
            done += n;
            std::string why;
            if (!writer->writeSound(aframe, &why)) return fail(why, self);
        }
        left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(done));
        right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(done));
    }

    Result finish(const std::shared_ptr<Encoder>& self) {
        Result r;
        if (!opened && !awaiting.empty()) openWithAwaiting(0, 0, self);
        finished = true;
        if (opened && !failed.load()) {
            writeSound(true, self);
            std::string why;
            if (!failed.load() && !writer->finish(&why)) fail(why, self);
        }
        writer.reset();  // closes the file, finished or not
        r.counts = {captured.load(), dropped.load(), encoded.load(), soundFrames.load()};
        r.error = failure;
        if (!opened || encoded.load() == 0) {
            ::unlink(settings.partialPath.c_str());
            if (r.error.empty()) r.error = "no picture was recorded";
            return r;
        }
        const Mp4Remux::Result m = Mp4Remux::toFastStart(settings.partialPath, settings.clipPath);
        if (m.ok) {
            ::unlink(settings.partialPath.c_str());
            r.clip = settings.clipPath;
            r.seconds = m.seconds;
            r.ok = r.error.empty();
        } else {
            // The fragmented file stays for the next start to finish.
            r.error = (r.error.empty() ? m.error : r.error + "; " + m.error) + "; what was written is kept in " +
                      settings.partialPath + " and finished at the next start";
        }
        return r;
    }
};

std::shared_ptr<GameRecorder> GameRecorder::start(Settings settings, double startTime, std::string* error) {
    // The encoders' own chatter would reach stderr; failures come back in the result.
    av_log_set_level(AV_LOG_QUIET);
    const int fd = ::open(settings.partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot make " + settings.partialPath + ": " + std::strerror(errno);
        return nullptr;
    }
    // Held while recording: a later start that finds the lock free knows this one died.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = "cannot lock " + settings.partialPath + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(settings.partialPath.c_str());
        return nullptr;
    }
    std::shared_ptr<GameRecorder> r(new GameRecorder(std::move(settings), startTime));
    r->encoder_->lockFd = fd;
    return r;
}

GameRecorder::GameRecorder(Settings settings, double startTime)
    : settings_(std::move(settings)), start_(startTime), encoder_(std::make_shared<Encoder>()),
      queue_(fnd::DispatchQueue::create("GameEncoder")) {
    encoder_->settings = settings_;
    encoder_->start = startTime;
}

GameRecorder::~GameRecorder() {
    // Dropped without a stop: the file is still finished, on the queue, which outlives us.
    if (!stopped_) stop({});
}

void GameRecorder::setFailureHandler(std::function<void(const std::string&)> handler) {
    encoder_->onFailure = std::move(handler);
}

bool GameRecorder::addPicture(Picture p) {
    auto e = encoder_;
    if (stopped_ || p.time < start_ || !p.pixels || p.width <= 0 || p.height <= 0 || p.stride < p.width * 4)
        return false;
    e->captured.fetch_add(1);
    if (settings_.waitWhenFull)
        for (int n = e->inFlight.load(); n >= settings_.maxPicturesInFlight && !e->failed.load(); n = e->inFlight.load())
            e->inFlight.wait(n);
    if (e->failed.load() || e->inFlight.load() >= settings_.maxPicturesInFlight) {
        e->dropped.fetch_add(1);
        return false;
    }
    e->inFlight.fetch_add(1);
    queue_->async([e, p = std::move(p)] {
        e->picture(p, e);
        e->inFlight.fetch_sub(1);
        e->inFlight.notify_all();
    });
    return true;
}

void GameRecorder::addSound(const float* samples, int frames, int rate, int channels, double at) {
    if (!samples || frames <= 0 || channels <= 0) return;
    auto e = encoder_;
    auto block = std::make_shared<std::vector<float>>(samples, samples + static_cast<std::size_t>(frames) * channels);
    queue_->async([e, block, rate, channels, at] { e->sound(*block, rate, channels, at, e); });
}

void GameRecorder::stop(std::function<void(Result)> done) {
    if (stopped_) return;
    stopped_ = true;
    auto e = encoder_;
    queue_->async([e, done = std::move(done)]() mutable {
        Result r = e->finish(e);
        if (done) fnd::DispatchQueue::main().async([done = std::move(done), r = std::move(r)] { done(r); });
    });
}

GameRecorder::Counts GameRecorder::counts() const {
    return {encoder_->captured.load(), encoder_->dropped.load(), encoder_->encoded.load(),
            encoder_->soundFrames.load()};
}

}  // namespace sdk
