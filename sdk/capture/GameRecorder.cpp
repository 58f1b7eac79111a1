#include "sdk/capture/GameRecorder.h"

#include "platform/foundation/DispatchQueue.h"
#include "sdk/capture/AvOwned.h"
#include "sdk/capture/PictureConverter.h"
#include "sdk/capture/SoundTimeline.h"
#include "sdk/media/Mp4Remux.h"
#include "sdk/media/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace sdk {

namespace {

constexpr int kSoundRate = 48000;
// Pictures are timed in 1/90000 s, each on the nominal rate's grid from the recording's start
// (the display's ticks; the sound's origin too), one tick apart at least: a picture handed in
// less than a tick after the last (a run loop catching up) takes the next tick. Players place
// pictures on the stream's base rate; on it no two then share a tick, and ticks left out stay out
// (the rate is not claimed constant).
constexpr int kTimeBase = 90000;
// Without a sound source known at the start, the first pictures wait this long for the game's
// first sound before the file is made without a sound track.
constexpr std::size_t kPicturesAwaitingSound = 15;

}  // namespace

// What the main thread and the encoding queue share; the rest is the queue's alone.
struct GameRecorder::Encoder {
    Settings settings;
    double start = 0;
    int lockFd = -1;
    std::atomic<std::int64_t> encoded{0}, soundFrames{0}, silenced{0}, crowded{0};
    std::atomic<bool> failed{false};
    std::function<void(const std::string&)> onFailure;  // main thread
    EncodeQueue* queue = nullptr;                        // closed on a failure

    // The queue's.
    std::unique_ptr<Mp4Writer> writer;
    bool opened = false, withSound = false, soundSeen = false, finished = false;
    std::string failure;
    PictureConverter converter;
    AvFramePtr aframe;
    SoundTimeline timeline;
    std::vector<Picture> awaiting;  // first pictures, until it is known whether sound comes
    std::int64_t soundPts = 0, lastTick = -1;
    // A picture whose tick is after the latest time handed in waits (two at most: a tick is at
    // most one late): the stop comes after that time, and one on a tick after the stop is left
    // out, so the file is no longer than what was recorded. `spare` are frames to convert into.
    std::deque<AvFramePtr> held;
    std::vector<AvFramePtr> spare;
    int width = 0, height = 0;

    Encoder(Settings s, double startTime) : settings(std::move(s)), start(startTime), timeline(startTime, kSoundRate) {}
    ~Encoder() {
        if (lockFd >= 0) ::close(lockFd);
    }

    void fail(const std::string& why, const std::shared_ptr<Encoder>& self) {
        if (failed.exchange(true)) return;
        failure = why;
        if (queue) queue->close();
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
        o.timeBase = AVRational{1, kTimeBase};
        o.frameRate = AVRational{settings.fps, 1};
        o.video = X264Setup::live(settings.fps, 4);  // a key picture, so a fragment, a second
        o.video.preset = settings.preset;
        o.video.crf = settings.crf;
        o.sound = withSound = settings.sound || soundSeen;
        o.soundRate = kSoundRate;
        o.soundChannels = 2;
        o.fragmented = true;
        o.exactEnds = true;
        writer = std::make_unique<Mp4Writer>();
        std::string why;
        spare.push_back(makeYuvFrame(width, height));
        aframe.reset(av_frame_alloc());
        if (!spare.back() || !aframe) {
            fail("out of memory", self);
            writer.reset();
            return false;
        }
        if (!writer->open(settings.partialPath, o, &why)) {
            fail(why, self);
            writer.reset();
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
        // Times rise (the main thread refuses any other), a tick apart at least.
        const double exact = (p.time - start) * kTimeBase;
        const double tick = static_cast<double>(kTimeBase) / std::max(1, settings.fps);
        const std::int64_t nearest = std::llround(exact / tick);
        // More pictures than ticks (a burst after a stall): one that would land more than a
        // tick late shows what the next one shows sooner, and is left out, as a display would.
        if (nearest + 1 < lastTick + 1) {
            crowded.fetch_add(1);
            return;
        }
        lastTick = std::max(lastTick + 1, nearest);
        const std::int64_t pts = std::llround(static_cast<double>(lastTick) * tick);
        AvFramePtr yuv;
        if (!spare.empty()) {
            yuv = std::move(spare.back());
            spare.pop_back();
        } else {
            yuv = makeYuvFrame(width, height);
        }
        if (!yuv || av_frame_make_writable(yuv.get()) < 0) return fail("out of memory", self);
        if (!converter.convert(p.pixels, p.stride, p.width, p.height, p.rgba, yuv.get()))
            return fail("cannot convert the picture", self);
        yuv->pts = pts;
        held.push_back(std::move(yuv));
        // Ticks up to this picture's time are before the stop, which comes later.
        while (!held.empty() && held.front()->pts <= std::llround(exact))
            if (!writeFirstHeld(self)) return;
    }

    bool writeFirstHeld(const std::shared_ptr<Encoder>& self) {
        AvFramePtr yuv = std::move(held.front());
        held.pop_front();
        std::string why;
        if (!writer->writePicture(yuv.get(), &why)) {
            fail(why, self);
            return false;
        }
        encoded.fetch_add(1);
        spare.push_back(std::move(yuv));
        return true;
    }

    // The pictures held at the stop (`end` in the time base, below 0 for none): those on a tick
    // after the stop are left out, unless none was written, when the first then starts just
    // before it. They are not pictures lost to load: not counted as dropped.
    bool endPictures(std::int64_t end, const std::shared_ptr<Encoder>& self) {
        while (!held.empty()) {
            if (end >= 0 && held.front()->pts >= end) {
                if (encoded.load() > 0) {
                    held.clear();
                    return true;
                }
                held.front()->pts = std::max<std::int64_t>(0, end - 1);
            }
            if (!writeFirstHeld(self)) return false;
        }
        return true;
    }

    void sound(const std::vector<float>& samples, int rate, int channels, double at, const std::shared_ptr<Encoder>& self) {
        if (failed.load() || finished) return;
        soundSeen = true;
        if (!opened && !awaiting.empty() && !openWithAwaiting(0, 0, self)) return;
        if (opened && !withSound) return;
        const std::int64_t before = timeline.counts().frames;
        std::string why;
        // A block the resampler cannot take is left out; the recording goes on.
        timeline.add(samples.data(), static_cast<int>(samples.size() / channels), rate, channels, at, &why);
        soundFrames.fetch_add(timeline.counts().frames - before);
        writeSound(false, self);
    }

    // Whole AAC frames of what is laid out; at the end, the rest too.
    void writeSound(bool end, const std::shared_ptr<Encoder>& self) {
        if (!opened || !withSound || failed.load()) return;
        if (end) timeline.flush();
        const std::size_t frame = writer->soundFrameSize() > 0 ? writer->soundFrameSize() : 1024;
        std::size_t done = 0;
        const std::vector<float>& left = timeline.left();
        const std::vector<float>& right = timeline.right();
        while (left.size() - done >= frame || (end && left.size() > done)) {
            const std::size_t n = std::min(frame, left.size() - done);
            av_frame_unref(aframe.get());
            aframe->format = AV_SAMPLE_FMT_FLTP;
            aframe->sample_rate = kSoundRate;
            aframe->nb_samples = static_cast<int>(n);
            av_channel_layout_default(&aframe->ch_layout, 2);
            if (av_frame_get_buffer(aframe.get(), 0) < 0) return fail("out of memory", self);
            std::memcpy(aframe->data[0], left.data() + done, n * sizeof(float));
            std::memcpy(aframe->data[1], right.data() + done, n * sizeof(float));
            aframe->pts = soundPts;
            soundPts += static_cast<std::int64_t>(n);
            done += n;
            std::string why;
            if (!writer->writeSound(aframe.get(), &why)) return fail(why, self);
        }
        timeline.take(done);
    }

    // `end`: the stop's clock time, or below the start for none.
    Result finish(double end, const std::shared_ptr<Encoder>& self) {
        Result r;
        if (!opened && !awaiting.empty()) openWithAwaiting(0, 0, self);
        finished = true;
        if (opened && !failed.load()) {
            // Both tracks end at the stop, as long as what was recorded: the last picture shows
            // until then, and the sound is cut or padded to it.
            const std::int64_t pictureEnd = end > start ? std::llround((end - start) * kTimeBase) : -1;
            if (end > start && withSound) timeline.endAt(std::llround((end - start) * kSoundRate));
            writeSound(true, self);
            std::string why;
            if (endPictures(pictureEnd, self) && !failed.load() && !writer->finish(&why, pictureEnd)) fail(why, self);
        }
        writer.reset();  // closes the file, finished or not
        r.counts.encoded = encoded.load();
        r.counts.soundFrames = soundFrames.load();
        r.counts.silencedSamples = silenced.load();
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
    : settings_(std::move(settings)), start_(startTime), encoder_(std::make_shared<Encoder>(settings_, startTime)),
      queue_(std::make_unique<EncodeQueue>(
          "GameEncoder", EncodeQueue::Limits{settings_.maxPicturesInFlight, kMaxBytesInFlight, settings_.waitWhenFull})) {
    encoder_->queue = queue_.get();
}

GameRecorder::~GameRecorder() {
    // Dropped without a stop: the file is still finished, on the queue, which finishes its blocks
    // before it goes.
    if (!stopped_) stop({});
    queue_.reset();
}

void GameRecorder::setFailureHandler(std::function<void(const std::string&)> handler) {
    encoder_->onFailure = std::move(handler);
}

namespace {

bool refused(GameRecorder::Refusal* r, const char* kind, std::string why) {
    if (r) *r = {kind, std::move(why)};
    return false;
}

}  // namespace

bool GameRecorder::check(const Picture& p, Refusal* r) const {
    if (stopped_) return refused(r, "stopped", "the recording has stopped");
    if (encoder_->failed.load()) return refused(r, "failed", "the recording has failed");
    if (!p.pixels) return refused(r, "pixels", "a picture without pixels");
    if (p.width < 2 || p.height < 2 || p.width > kMaxSide || p.height > kMaxSide)
        return refused(r, "size", "a picture of " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                                      " (each side from 2 to " + std::to_string(kMaxSide) + ")");
    if (static_cast<std::int64_t>(p.stride) < static_cast<std::int64_t>(p.width) * 4)
        return refused(r, "stride", "a stride of " + std::to_string(p.stride) + " bytes for " +
                                        std::to_string(p.width) + " pixels");
    if (!std::isfinite(p.time)) return refused(r, "time", "a picture time that is not a number");
    if (p.time < start_) return refused(r, "early", "a picture timed before the recording's start");
    if (p.time <= lastTime_) return refused(r, "order", "a picture time that does not move forward");
    return true;
}

bool GameRecorder::addPicture(Picture p, Refusal* r) {
    if (!check(p, r)) return false;
    lastTime_ = p.time;
    auto e = encoder_;
    const std::size_t bytes = static_cast<std::size_t>(p.stride) * static_cast<std::size_t>(p.height);
    if (queue_->submitPicture(bytes, [e, p = std::move(p)] { e->picture(p, e); })) return true;
    if (r) *r = {};
    return false;
}

bool GameRecorder::addSound(const float* samples, int frames, int rate, int channels, double at, Refusal* r) {
    if (stopped_) return refused(r, "stopped", "the recording has stopped");
    if (!samples || frames <= 0) return refused(r, "samples", "a block of sound without samples");
    if (rate < kMinSoundRate || rate > kMaxSoundRate)
        return refused(r, "rate", "sound at " + std::to_string(rate) + " Hz (from " + std::to_string(kMinSoundRate) +
                                      " to " + std::to_string(kMaxSoundRate) + ")");
    if (channels < 1 || channels > kMaxChannels)
        return refused(r, "channels", "sound of " + std::to_string(channels) + " channels (from 1 to " +
                                          std::to_string(kMaxChannels) + ")");
    // Ten seconds at most in one block: more is a size gone wrong, not sound.
    if (frames > 10 * rate) return refused(r, "frames", "a block of " + std::to_string(frames) + " frames of sound");
    if (!std::isfinite(at)) at = -1;
    auto e = encoder_;
    auto block = std::make_shared<std::vector<float>>(samples, samples + static_cast<std::size_t>(frames) * channels);
    std::int64_t silenced = 0;
    for (float& s : *block)
        if (!std::isfinite(s)) s = 0.0f, ++silenced;
    e->silenced.fetch_add(silenced);
    queue_->submit([e, block, rate, channels, at] { e->sound(*block, rate, channels, at, e); });
    if (silenced > 0)
        return refused(r, "finite", std::to_string(silenced) + " sound samples that are not finite, recorded as silence");
    return true;
}

void GameRecorder::stop(std::function<void(Result)> done, double endTime) {
    if (stopped_.exchange(true)) return;
    auto e = encoder_;
    EncodeQueue* q = queue_.get();
    // Never before the last picture handed in.
    const double end = std::isfinite(endTime) && endTime > lastTime_ ? endTime : -1;
    queue_->submit([e, q, end, done = std::move(done)]() mutable {
        Result r = e->finish(end, e);
        const EncodeQueue::Counts c = q->counts();
        r.counts.captured = c.offered;
        r.counts.dropped = c.dropped + e->crowded.load();
        if (done) fnd::DispatchQueue::main().async([done = std::move(done), r = std::move(r)] { done(r); });
    });
}

GameRecorder::Counts GameRecorder::counts() const {
    const EncodeQueue::Counts c = queue_->counts();
    return {c.offered, c.dropped + encoder_->crowded.load(), encoder_->encoded.load(), encoder_->soundFrames.load(),
            encoder_->silenced.load()};
}

}  // namespace sdk
