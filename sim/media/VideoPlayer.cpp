/*
 * Plays one clip on a layer, with decoding on a separate queue and everything else on the main
 * one. submit() carries work to the decoder and brings the answer back; setUrl() loads the clip,
 * requestFrames() keeps a short run of pictures ready, and tick(), driven by a display link, shows
 * the one that is due. Time comes from the run loop's clock, and sound is started to match it.
 * gen_ goes up on a new clip, a seek and dispose(), and an answer carrying an older number is
 * dropped, so a new asynchronous step must capture and compare it too.
 */
#include "sim/media/VideoPlayer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/VideoGravity.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "sim/media/SoundDevice.h"

#include <algorithm>
#include <utility>

namespace sim {

struct VideoPlayer::Shared {
    // Only blocks on queue_ read or replace the decoder, since it serves one thread at a time.
    // They hold Shared by shared_ptr, so it outlives a player destroyed while work is still
    // queued.
    std::unique_ptr<VideoDecoder> decoder;
};

namespace {

// ok without first means the clip opened but gave no picture, which counts as a failed load too.
struct Loaded {
    bool ok = false;
    std::string error;
    double duration = 0;
    std::optional<VideoDecoder::Frame> first;
    std::optional<VideoDecoder::Sound> sound;
};
struct Batch {
    std::vector<VideoDecoder::Frame> frames;
    bool atEnd = false;
};

ui::LayerGravity layerGravity(std::string_view g) {
    if (g == av::AVLayerVideoGravityResize) return ui::LayerGravity::Resize;
    if (g == av::AVLayerVideoGravityResizeAspectFill) return ui::LayerGravity::ResizeAspectFill;
    return ui::LayerGravity::ResizeAspect;
}

// startedAt_ and the subtraction in currentTime() must use this same clock.
double now() { return fnd::RunLoop::main().now(); }

}  // namespace

// shared_from_this() in submit(), startClock() and setState() needs a shared_ptr owner, so a
// player cannot live on the stack.
std::shared_ptr<VideoPlayer> VideoPlayer::create(ui::Rect frame, std::shared_ptr<SoundDevice> sound) {
    return std::make_shared<VideoPlayer>(frame, std::move(sound));
}

VideoPlayer::VideoPlayer(ui::Rect frame, std::shared_ptr<SoundDevice> sound)
    : QMVVideoPlayer(frame),
      shared_(std::make_shared<Shared>()),
      queue_(fnd::DispatchQueue::create("VideoPlayerDecode")),
      device_(std::move(sound)) {
    setBackgroundColor(ui::Color::blackColor());
    setClipsToBounds(true);
    layer()->setContentsGravity(layerGravity(gravity()));
}

VideoPlayer::~VideoPlayer() {
    stopSound();
    if (link_) link_->invalidate();
    if (updates_) updates_->invalidate();
}

// Runs work on queue_ with the decoder, then done on the main queue with the result. Only a weak
// pointer to the player travels, so pending work does not keep it alive and done is skipped once
// it is gone. Stale answers still reach done, which has to compare gen itself.
template <class Answer>
void VideoPlayer::submit(std::function<Answer(Shared&)> work, std::function<void(VideoPlayer&, Answer)> done) {
    ++outstanding_;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    queue_->async([shared = shared_, work = std::move(work), done = std::move(done), weak]() mutable {
        auto answer = std::make_shared<Answer>(work(*shared));
        fnd::DispatchQueue::main().async([weak, done = std::move(done), answer] {
            auto self = weak.lock();
            if (!self) return;
            --self->outstanding_;
            done(*self, std::move(*answer));
        });
    });
}

void VideoPlayer::setGravity(std::string_view gravity) {
    QMVVideoPlayer::setGravity(gravity);
    layer()->setContentsGravity(layerGravity(gravity));
}

void VideoPlayer::setUrl(const fnd::Url& url) {
    QMVVideoPlayer::setUrl(url);
    if (disposed_) return;
    const std::uint64_t gen = ++gen_;
    stopClock();
    stopSound();
    ready_ = false;
    atEnd_ = false;
    // A batch still under way will fail its gen check and never clear this flag; left set, it
    // would block requestFrames() for the new clip.
    framesInFlight_ = false;
    frames_.clear();
    duration_ = 0;
    position_ = 0;
    shownTime_ = -1;
    state_ = QMVVideoPlayerStateUnknown;
    sound_ = {};
    layer()->setContents(nullptr);
    const std::string path = url.path();
    const bool wantSound = device_ != nullptr;
    submit<Loaded>(
        [path, wantSound](Shared& s) {
            Loaded out;
            s.decoder = VideoDecoder::open(path, &out.error);
            if (!s.decoder) return out;
            out.ok = true;
            out.duration = s.decoder->duration();
            out.first = s.decoder->next();
            if (wantSound) out.sound = s.decoder->decodeSound();
            return out;
        },
        [gen](VideoPlayer& self, Loaded loaded) {
            if (gen != self.gen_ || self.disposed_) return;
            if (!loaded.ok || !loaded.first) {
                self.reportLoadFailed({"QMVVideoPlayer", 1,
                                       loaded.ok ? "the clip has no picture" : loaded.error});
                return;
            }
            self.ready_ = true;
            // A container that states no length is taken to last until its last picture.
            self.duration_ = loaded.duration > 0 ? loaded.duration : loaded.first->time;
            if (loaded.sound) self.sound_ = std::move(*loaded.sound);
            self.show(*loaded.first);
            self.state_ = QMVVideoPlayerStatePaused;
            self.reportDurationChange();
            self.reportReadyToPlay();
            // The reports above may lead to dispose() or another setUrl(); going on would then act
            // on the wrong clip.
            if (self.disposed_ || gen != self.gen_) return;
            self.requestFrames();
            if (std::exchange(self.playWhenReady_, false)) self.play();
        });
}

void VideoPlayer::setVolume(float volume) {
    QMVVideoPlayer::setVolume(volume);
    if (device_) device_->setVolume(this, volume);
}

double VideoPlayer::currentTime() const {
    if (state_ != QMVVideoPlayerStatePlaying) return position_;
    return std::clamp(startedFrom_ + (now() - startedAt_), 0.0, duration_);
}

void VideoPlayer::show(const VideoDecoder::Frame& f) {
    layer()->setContents(f.image);
    shownTime_ = f.time;
    setNeedsDisplay();
}

// One batch at a time. It adds up to 3 pictures and is asked for only below kFramesAhead, so
// frames_ can reach kFramesAhead + 2.
void VideoPlayer::requestFrames() {
    if (!ready_ || disposed_ || framesInFlight_ || atEnd_ ||
        frames_.size() >= static_cast<std::size_t>(kFramesAhead))
        return;
    framesInFlight_ = true;
    const std::uint64_t gen = gen_;
    submit<Batch>(
        [](Shared& s) {
            Batch b;
            for (int i = 0; i < 3 && s.decoder; ++i) {
                auto f = s.decoder->next();
                if (!f) break;
                b.frames.push_back(std::move(*f));
            }
            b.atEnd = !s.decoder || s.decoder->atEnd();
            return b;
        },
        [gen](VideoPlayer& self, Batch b) {
            if (gen != self.gen_) return;
            self.framesInFlight_ = false;
            self.atEnd_ = b.atEnd;
            for (auto& f : b.frames) self.frames_.push_back(std::move(f));
            if (self.state_ == QMVVideoPlayerStatePlaying) self.tick();
            else self.requestFrames();
        });
}

void VideoPlayer::tick() {
    if (state_ != QMVVideoPlayerStatePlaying) return;
    const double t = currentTime();
    if (duration_ > 0 && t >= duration_) {
        finish();
        return;
    }
    // Show the latest picture that is due; half a display tick early looks on time.
    const VideoDecoder::Frame* due = nullptr;
    std::optional<VideoDecoder::Frame> keep;
    // Example at t = 1.000: the limit is about 1.008, so of pictures at 0.967, 1.000 and 1.033 the
    // first two are taken out, only 1.000 is shown and 1.033 waits. Late pictures are skipped, not
    // played in a rush.
    while (!frames_.empty() && frames_.front().time <= t + 1.0 / 120) {
        keep = std::move(frames_.front());
        frames_.pop_front();
        due = &*keep;
    }
    if (due) show(*due);
    requestFrames();
}

// position_ must be right before this call, as it becomes the base for currentTime().
void VideoPlayer::startClock() {
    startedAt_ = now();
    startedFrom_ = position_;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    if (!link_) {
        link_ = fnd::DisplayLink::create([weak](fnd::DisplayLink&) {
            if (auto self = weak.lock()) self->tick();
        });
        link_->addToRunLoop();
    }
    if (!updates_) {
        updates_ = fnd::Timer::scheduledTimer(kTimeUpdateInterval, true, [weak](fnd::Timer&) {
            auto self = weak.lock();
            if (!self || self->state_ != QMVVideoPlayerStatePlaying) return;
            // The end is reported by the tick; a time update never runs past it.
            if (self->currentTime() < self->duration_) self->reportTimeUpdate();
        });
    }
}

void VideoPlayer::stopClock() {
    if (link_) link_->invalidate();
    link_.reset();
    if (updates_) updates_->invalidate();
    updates_.reset();
}

// state_ changes at once, but the report is dropped if gen_ moves before it runs. play() must
// therefore rewind before it calls setState(), because seek() raises gen_.
void VideoPlayer::setState(QMVVideoPlayerState s) {
    state_ = s;
    // Reported shortly after, as the change takes effect, never from inside the caller's call.
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    const std::uint64_t gen = gen_;
    fnd::DispatchQueue::main().async([weak, gen] {
        auto self = weak.lock();
        if (self && !self->disposed_ && gen == self->gen_) self->reportPlaybackStateChange();
    });
}

void VideoPlayer::play() {
    if (disposed_) return;
    if (!ready_) {
        playWhenReady_ = true;
        return;
    }
    if (state_ == QMVVideoPlayerStatePlaying) return;
    // finish() leaves position_ at duration_, so playing after the end rewinds here; seek() sets
    // position_ to 0 at once, ready for startClock().
    if (position_ >= duration_) seek(0, {});
    startClock();
    setState(QMVVideoPlayerStatePlaying);
    startSound();
    tick();
}

void VideoPlayer::pause() {
    playWhenReady_ = false;
    if (disposed_ || state_ != QMVVideoPlayerStatePlaying) return;
    // Read while state_ is still playing; after setState() currentTime() would return the old
    // position_.
    position_ = currentTime();
    stopClock();
    stopSound();
    setState(QMVVideoPlayerStatePaused);
}

void VideoPlayer::finish() {
    position_ = duration_;
    stopClock();
    stopSound();
    setState(QMVVideoPlayerStateStopped);
    reportTimeUpdate();
    // The time update may have led to dispose().
    if (!disposed_) reportFinishedPlay();
}

// Moves the clock and sound at once; the picture follows when the decoder answers. A target of 50
// in a 30 second clip becomes 30. A seek replaced by a newer one completes with false, while one
// that is answered gets true even if no picture came back.
void VideoPlayer::seek(double seconds, std::function<void(bool)> completion) {
    auto refuse = [](std::function<void(bool)> c) {
        if (c) fnd::DispatchQueue::main().async([c = std::move(c)] { c(false); });
    };
    if (disposed_ || !ready_) {
        refuse(std::move(completion));
        return;
    }
    refuse(std::exchange(pendingSeek_, std::move(completion)));
    const double t = std::clamp(seconds, 0.0, duration_);
    const std::uint64_t gen = ++gen_;
    frames_.clear();
    framesInFlight_ = false;
    atEnd_ = false;
    position_ = t;
    if (state_ == QMVVideoPlayerStatePlaying) {
        startedAt_ = now();
        startedFrom_ = t;
        startSound();
    } else if (state_ == QMVVideoPlayerStateStopped) {
        state_ = QMVVideoPlayerStatePaused;  // back from the end: playable again
    }
    submit<std::optional<VideoDecoder::Frame>>(
        [t](Shared& s) { return s.decoder ? s.decoder->seek(t) : std::nullopt; },
        [gen](VideoPlayer& self, std::optional<VideoDecoder::Frame> f) {
            if (gen != self.gen_) return;
            if (f) self.show(*f);
            // Emptied before the call, so a completion that seeks again can store its own.
            if (auto done = std::exchange(self.pendingSeek_, nullptr)) done(true);
            if (self.disposed_ || gen != self.gen_) return;
            self.reportTimeUpdate();
            self.requestFrames();
        });
}

void VideoPlayer::dispose() {
    if (disposed_) return;
    disposed_ = true;
    ++gen_;
    playWhenReady_ = false;
    stopClock();
    stopSound();
    position_ = currentTime();
    state_ = QMVVideoPlayerStateStopped;
    frames_.clear();
    if (auto c = std::exchange(pendingSeek_, nullptr))
        fnd::DispatchQueue::main().async([c = std::move(c)] { c(false); });
    // Released on the queue that uses it, not under a block that may be decoding.
    queue_->async([shared = shared_] { shared->decoder.reset(); });
}

// The start point is currentTime(), so callers set the clock or position_ first.
void VideoPlayer::startSound() {
    if (!device_ || !sound_.samples) return;
    device_->start(this, sound_.samples, sound_.rate, sound_.channels, currentTime(), volume());
}

void VideoPlayer::stopSound() {
    if (device_) device_->stop(this);
}

}  // namespace sim
