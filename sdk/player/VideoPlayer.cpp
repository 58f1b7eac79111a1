/*
 * Plays a clip by decoding on one serial queue, reading sound on another and presenting from the
 * main thread. Loading opens the decoder and shows the first picture; after that each display tick
 * takes the play position, shows the picture due and asks for more pictures and sound. Work on the
 * queues touches only the shared decoder or stream, and its answers return to the main thread,
 * where all other state lives. Load, seek and dispose raise gen_, and sound starts and stops raise
 * soundGen_, so an answer carrying an older number is ignored. A clip must be loaded before play
 * or seek takes effect.
 */
#include "sdk/player/VideoPlayer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MediaFile.h"
#include "platform/media/VideoGravity.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "sdk/player/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdk {

// Queued work captures this by shared pointer instead of reaching through the player, whose other
// members belong to the main thread.
struct VideoPlayer::Shared {
    std::unique_ptr<VideoDecoder> decoder;
};
struct VideoPlayer::SoundShared {
    std::shared_ptr<VideoDecoder::SoundStream> stream;
};

namespace {

// What the load work hands back to the main thread. ok with an empty first means the clip opened
// but gave no picture, which counts as a failed load too.
struct Loaded {
    bool ok = false;
    std::string error;
    double duration = 0;
    int width = 0, height = 0;
    std::optional<VideoDecoder::Frame> first;
    std::shared_ptr<VideoDecoder::SoundStream> sound;  // handed on to the sound queue
};
struct Batch {
    std::vector<VideoDecoder::Frame> frames;
    int dropped = 0;  // late pictures the decoder skipped
    int skipped = 0;  // of those, the ones it never decoded
    bool atEnd = false;
};

// Any name other than the two tested falls back to fitting the whole picture inside the box.
ui::LayerGravity layerGravity(std::string_view g) {
    if (g == av::AVLayerVideoGravityResize) return ui::LayerGravity::Resize;
    if (g == av::AVLayerVideoGravityResizeAspectFill) return ui::LayerGravity::ResizeAspectFill;
    return ui::LayerGravity::ResizeAspect;
}

double now() { return fnd::RunLoop::main().now(); }

constexpr double kTick = 1.0 / 60;

}  // namespace

VideoDecoder::Target VideoPlayer::targetFor(ui::Size box, double scale, ui::LayerGravity g, int videoWidth,
                                            int videoHeight) {
    VideoDecoder::Target t;
    // Written as !(x > 0) so that a NaN side is refused along with zero and negative ones; the
    // caller gets a default Target.
    if (videoWidth <= 0 || videoHeight <= 0 || !(box.width > 0) || !(box.height > 0)) return t;
    t.scale = scale > 0 && std::isfinite(scale) ? scale : 1;
    double w = box.width * t.scale, h = box.height * t.scale;
    if (!std::isfinite(w) || !std::isfinite(h)) return {};
    // Resize keeps the box as it is; the others scale both sides by one factor. A 1600x900 video
    // in a 400x400 pixel box has factors 0.25 and 0.444: the smaller fits it as 400x225, the
    // larger fills with 711x400.
    if (g != ui::LayerGravity::Resize) {
        const double kx = w / videoWidth, ky = h / videoHeight;
        const double k = g == ui::LayerGravity::ResizeAspect ? std::min(kx, ky) : std::max(kx, ky);
        w = videoWidth * k;
        h = videoHeight * k;
    }
    // A fill far beyond the screen is cut to the converter's limits.
    const double over = std::max(std::max(w, h) / av::MediaFile::kMaxSide,
                                 std::sqrt(w * h / static_cast<double>(av::MediaFile::kMaxPixels)));
    // Both sides shrink by the same factor, which keeps the shape. The area term is a square root
    // because area falls with the square of the factor: four times the allowed pixels gives 2,
    // halving each side.
    if (over > 1) w /= over, h /= over;
    // A very thin picture could round to zero, so each side keeps at least one pixel.
    t.width = std::max(1, static_cast<int>(std::lround(w)));
    t.height = std::max(1, static_cast<int>(std::lround(h)));
    return t;
}

VideoDecoder::Target VideoPlayer::target() const {
    return targetFor(bounds().size, ui::Screen::mainScreen().scale(), layer()->contentsGravity(), videoWidth_,
                     videoHeight_);
}

std::shared_ptr<VideoPlayer> VideoPlayer::create(ui::Rect frame, std::shared_ptr<SoundDevice> sound) {
    // The player has to be owned by a shared pointer, since submit, the clock and the sound code
    // all call shared_from_this().
    return std::make_shared<VideoPlayer>(frame, std::move(sound));
}

VideoPlayer::VideoPlayer(ui::Rect frame, std::shared_ptr<SoundDevice> sound)
    : QMVVideoPlayer(frame),
      shared_(std::make_shared<Shared>()),
      soundShared_(std::make_shared<SoundShared>()),
      queue_(fnd::DispatchQueue::create("VideoPlayerDecode")),
      soundQueue_(fnd::DispatchQueue::create("VideoPlayerSound")),
      device_(std::move(sound)) {
    setBackgroundColor(ui::Color::blackColor());
    setClipsToBounds(true);
    layer()->setContentsGravity(layerGravity(gravity()));
}

VideoPlayer::~VideoPlayer() {
    // The device knows this player's stream by its raw pointer, so it is told to stop while that
    // pointer is still valid.
    stopSound();
    if (link_) link_->invalidate();
    if (updates_) updates_->invalidate();
}

template <class Answer>
void VideoPlayer::submit(std::function<Answer(Shared&)> work, std::function<void(VideoPlayer&, Answer)> done) {
    // Counted on the main thread and taken back there for stale answers too, before done checks
    // its generation, so isBusy() clears even when the result is ignored.
    ++outstanding_;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    queue_->async([shared = shared_, work = std::move(work), done = std::move(done), weak]() mutable {
        // Held through a pointer so the closure below can move the answer out to done although the
        // closure itself is not mutable.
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
    // Pictures already held keep the size they were converted to; the next request picks up the
    // new gravity through target().
    layer()->setContentsGravity(layerGravity(gravity));
}

void VideoPlayer::setUrl(const fnd::Url& url) {
    QMVVideoPlayer::setUrl(url);
    if (disposed_) return;
    // From here answers to earlier loads, seeks and frame requests no longer match and are
    // dropped, so the resets below cannot be undone by them.
    const std::uint64_t gen = ++gen_;
    stopClock();
    stopSound();
    ready_ = false;
    atEnd_ = false;
    framesInFlight_ = false;
    frames_.clear();
    duration_ = 0;
    position_ = 0;
    shownTime_ = -1;
    state_ = QMVVideoPlayerStateUnknown;
    soundRate_ = 0;
    // The stream is released on the sound queue, after any read already queued there, because that
    // queue may be using it.
    soundQueue_->async([ss = soundShared_] { ss->stream.reset(); });
    stats_ = {};
    videoWidth_ = videoHeight_ = 0;
    layer()->setContents(nullptr);
    const std::string path = url.path();
    const bool wantSound = device_ != nullptr;
    // Bounds, scale and gravity are read here on the main thread and passed by value; the work
    // cannot ask the view for them.
    const ui::Size box = bounds().size;
    const double scale = ui::Screen::mainScreen().scale();
    const ui::LayerGravity gravity = layer()->contentsGravity();
    submit<Loaded>(
        [path, wantSound, box, scale, gravity](Shared& s) {
            Loaded out;
            s.decoder = VideoDecoder::open(path, &out.error);
            if (!s.decoder) return out;
            // Set before the first next(), so that the opening picture is already converted to the
            // size on screen.
            s.decoder->setTarget(targetFor(box, scale, gravity, s.decoder->width(), s.decoder->height()));
            out.ok = true;
            out.duration = s.decoder->duration();
            out.width = s.decoder->width();
            out.height = s.decoder->height();
            out.first = s.decoder->next();
            if (wantSound) out.sound = VideoDecoder::SoundStream::open(path);
            return out;
        },
        [gen](VideoPlayer& self, Loaded loaded) {
            if (gen != self.gen_ || self.disposed_) return;
            // ready_ stays false on failure: a later play() is only remembered and a seek is
            // refused, until another clip loads.
            if (!loaded.ok || !loaded.first) {
                self.reportLoadFailed({"QMVVideoPlayer", 1,
                                       loaded.ok ? "the clip has no picture" : loaded.error});
                return;
            }
            self.ready_ = true;
            self.videoWidth_ = loaded.width;
            self.videoHeight_ = loaded.height;
            // A container that states no length is taken to last until its last picture.
            self.duration_ = loaded.duration > 0 ? loaded.duration : loaded.first->time;
            if (loaded.sound) {
                self.soundRate_ = loaded.sound->rate();
                // Queued before any startSound() for this clip can run, so the stream is in place
                // when the first seek on it is made.
                self.soundQueue_->async([ss = self.soundShared_, stream = std::move(loaded.sound)]() mutable {
                    ss->stream = std::move(stream);
                });
            }
            self.show(*loaded.first);
            // Assigned directly, not through setState(), so loading sends no playback state
            // report.
            self.state_ = QMVVideoPlayerStatePaused;
            self.reportDurationChange();
            self.reportReadyToPlay();
            // The reports above run host code, which may have disposed the player or set another
            // clip.
            if (self.disposed_ || gen != self.gen_) return;
            self.requestFrames();
            // A play() made before loading finished is honoured once; the exchange keeps it from
            // starting a later clip as well.
            if (std::exchange(self.playWhenReady_, false)) self.play();
        });
}

void VideoPlayer::setVolume(float volume) {
    QMVVideoPlayer::setVolume(volume);
    if (device_) device_->setVolume(this, volume);
}

double VideoPlayer::currentTime() const {
    if (state_ != QMVVideoPlayerStatePlaying) return position_;
    // With sound playing, the picture follows what is heard.
    if (device_ && soundStarted_)
        if (auto heard = device_->position(this)) return std::clamp(*heard, 0.0, duration_);
    // Without a heard position the clock decides: started from 3 s at clock time 100, the position
    // at 101.5 is 4.5 s. The clamp makes it stop exactly at duration_, which is what tick() tests
    // for.
    return std::clamp(startedFrom_ + (now() - startedAt_), 0.0, duration_);
}

void VideoPlayer::show(const VideoDecoder::Frame& f) {
    layer()->setContents(f.image);
    shownTime_ = f.time;
    setNeedsDisplay();
}

void VideoPlayer::requestFrames() {
    // One request at a time, and none once the decoder has reached its end; seek and load clear
    // both flags to let requests begin again.
    if (!ready_ || disposed_ || framesInFlight_ || atEnd_ ||
        frames_.size() >= static_cast<std::size_t>(kFramesAhead))
        return;
    framesInFlight_ = true;
    const std::uint64_t gen = gen_;
    // Pictures passed over by the time this request is read would never be seen: the decoder
    // skips them before converting.
    double dropBefore = -1;
    // The limit applies only while playing. When paused it stays -1, so the pictures after the
    // current position are kept for the next play().
    if (state_ == QMVVideoPlayerStatePlaying) dropBefore = currentTime();
    const VideoDecoder::Target to = target();
    // No more than fit under the cap: a full request on top of five kept would hold eight.
    const int wanted = std::min(kFramesPerRequest, kFramesAhead - static_cast<int>(frames_.size()));
    submit<Batch>(
        [dropBefore, to, wanted](Shared& s) {
            Batch b;
            // The decoder is gone after a failed open or a dispose; answering atEnd stops further
            // requests.
            if (!s.decoder) {
                b.atEnd = true;
                return b;
            }
            s.decoder->setTarget(to);
            // The decoder's counters run on from call to call, so this batch's share is the
            // difference: 10 before and 12 after adds 2.
            const int dropped = s.decoder->droppedCount(), skipped = s.decoder->skippedCount();
            for (int i = 0; i < wanted; ++i) {
                auto f = s.decoder->next(dropBefore);
                if (!f) break;
                b.frames.push_back(std::move(*f));
                // Behind the clock, each picture goes to the screen as soon as it is made.
                if (s.decoder->behind()) break;
            }
            b.dropped = s.decoder->droppedCount() - dropped;
            b.skipped = s.decoder->skippedCount() - skipped;
            b.atEnd = s.decoder->atEnd();
            return b;
        },
        [gen](VideoPlayer& self, Batch b) {
            // Returns before touching framesInFlight_, which by now may belong to a newer request.
            if (gen != self.gen_) return;
            self.framesInFlight_ = false;
            self.atEnd_ = b.atEnd;
            self.stats_.dropped += b.dropped;
            self.stats_.skipped += b.skipped;
            for (auto& f : b.frames) self.frames_.push_back(std::move(f));
            self.stats_.mostAhead = std::max(self.stats_.mostAhead, static_cast<int>(self.frames_.size()));
            // Playing, the tick shows what has come due and asks again. Otherwise the player keeps
            // asking until the cap is reached: from empty, two batches of 3 make 6.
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
    // Show the latest picture that is due; half a display tick early looks on time. Pictures
    // passed over were never seen.
    std::optional<VideoDecoder::Frame> due;
    // At t = 1.000 the limit is about 1.008, so pictures at 0.960, 1.000 and 1.005 are all due:
    // the first two count as dropped and the last is shown.
    while (!frames_.empty() && frames_.front().time <= t + kTick / 2) {
        if (due) ++stats_.dropped;
        due = std::move(frames_.front());
        frames_.pop_front();
    }
    if (due) {
        ++stats_.shown;
        // Late means more than 25 ms behind: a picture due at 0.960 and shown at 1.000 counts, one
        // due at 0.980 does not.
        if (t - due->time > kTick * 1.5) ++stats_.late;
        show(*due);
    }
    requestFrames();
    feedSound();
}

void VideoPlayer::startClock() {
    // The position is derived from this pair, so position_ must be right before the clock starts.
    startedAt_ = now();
    startedFrom_ = position_;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    if (!link_) {
        // The player owns the link and the timer, so their callbacks hold it weakly; a strong
        // pointer would keep the three alive together.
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

void VideoPlayer::setState(QMVVideoPlayerState s) {
    // The new state is visible to callers at once; only the report waits.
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
    // position_ is not updated while playing, so starting the clock again here would jump back to
    // where play last began.
    if (state_ == QMVVideoPlayerStatePlaying) return;
    // At the end, play starts over. The seek comes first because it sets position_ to 0, which
    // startClock() reads, and raises gen_, which setState() captures for its report.
    if (position_ >= duration_) seek(0, {});
    startClock();
    setState(QMVVideoPlayerStatePlaying);
    // Needs the playing state set above; startSound() returns without it.
    startSound();
    tick();
}

void VideoPlayer::pause() {
    playWhenReady_ = false;
    if (disposed_ || state_ != QMVVideoPlayerStatePlaying) return;
    // Taken while still playing and before stopSound(), so with sound it is the position last
    // heard.
    position_ = currentTime();
    stopClock();
    stopSound();
    setState(QMVVideoPlayerStatePaused);
}

void VideoPlayer::finish() {
    // Fixed before the reports, so a host asking for currentTime() during them gets the full
    // duration.
    position_ = duration_;
    stopClock();
    stopSound();
    setState(QMVVideoPlayerStateStopped);
    reportTimeUpdate();
    if (!disposed_) reportFinishedPlay();
}

void VideoPlayer::seek(double seconds, std::function<void(bool)> completion) {
    auto refuse = [](std::function<void(bool)> c) {
        if (c) fnd::DispatchQueue::main().async([c = std::move(c)] { c(false); });
    };
    if (disposed_ || !ready_) {
        refuse(std::move(completion));
        return;
    }
    // The new completion takes the slot and the one it replaces is told false, later on the main
    // queue rather than inside this call.
    refuse(std::exchange(pendingSeek_, std::move(completion)));
    const double t = std::clamp(seconds, 0.0, duration_);
    const std::uint64_t gen = ++gen_;
    frames_.clear();
    // An older request's answer will be dropped without clearing this flag, so it is cleared here
    // or no pictures would be requested again.
    framesInFlight_ = false;
    atEnd_ = false;
    position_ = t;
    if (state_ == QMVVideoPlayerStatePlaying) {
        // Moves the running clock to the new position before startSound(), which asks
        // currentTime() where to read from.
        startedAt_ = now();
        startedFrom_ = t;
        startSound();
    } else if (state_ == QMVVideoPlayerStateStopped) {
        state_ = QMVVideoPlayerStatePaused;  // back from the end: playable again
    }
    // A tick may request pictures before this is answered; the queue is serial, so they are
    // decoded after the seek and follow on from it.
    submit<std::optional<VideoDecoder::Frame>>(
        [t, to = target()](Shared& s) {
            if (!s.decoder) return std::optional<VideoDecoder::Frame>();
            s.decoder->setTarget(to);
            return s.decoder->seek(t);
        },
        [gen](VideoPlayer& self, std::optional<VideoDecoder::Frame> f) {
            if (gen != self.gen_) return;
            if (f) self.show(*f);
            // Taken out of the slot before it is called, so a completion that seeks again does not
            // find itself pending and get a second answer.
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
    // Still computed as playing, since state_ changes on the next line; from then on currentTime()
    // returns this stored value.
    position_ = currentTime();
    state_ = QMVVideoPlayerStateStopped;
    frames_.clear();
    if (auto c = std::exchange(pendingSeek_, nullptr))
        fnd::DispatchQueue::main().async([c = std::move(c)] { c(false); });
    // Released on its own queue, after work already waiting there; work queued later finds no
    // decoder and copes with that.
    queue_->async([shared = shared_] { shared->decoder.reset(); });
    soundQueue_->async([ss = soundShared_] { ss->stream.reset(); });
}

void VideoPlayer::startSound() {
    // Also clears soundStarted_, so the currentTime() below comes from the clock and not from the
    // stream being replaced.
    stopSound();
    if (!device_ || soundRate_ <= 0 || state_ != QMVVideoPlayerStatePlaying) return;
    const std::uint64_t gen = soundGen_;
    const double from = currentTime();
    soundInFlight_ = true;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    soundQueue_->async([ss = soundShared_, from, weak, gen] {
        std::optional<VideoDecoder::Sound> piece;
        // A failed seek leaves piece empty, as does having no stream.
        if (ss->stream && ss->stream->seek(from)) piece = ss->stream->read(kSoundPiece);
        fnd::DispatchQueue::main().async([weak, gen, piece = std::move(piece)]() mutable {
            auto self = weak.lock();
            if (!self || gen != self->soundGen_ || self->state_ != QMVVideoPlayerStatePlaying) return;
            self->soundInFlight_ = false;
            if (!piece) return;  // no sound here: the clock keeps time
            // Heard from where the picture is now, which moved on while the piece was read.
            self->device_->startStream(self.get(), piece->samples, piece->time, piece->rate, piece->channels,
                                       self->currentTime(), self->volume());
            // Set only after startStream(), whose position argument therefore came from the clock.
            // From here currentTime() follows the device and feedSound() may add pieces.
            self->soundStarted_ = true;
            self->feedSound();
        });
    });
}

void VideoPlayer::feedSound() {
    if (!soundStarted_ || soundInFlight_ || soundDone_ || !device_) return;
    const auto until = device_->bufferedUntil(this);
    // Heard at 10.0 and buffered to 11.2 is 1.2 s ahead, under 1.5, so one more half second is
    // read; at 11.5 or beyond nothing is.
    if (!until || *until - currentTime() >= kSoundAhead) return;
    soundInFlight_ = true;
    const std::uint64_t gen = soundGen_;
    std::weak_ptr<VideoPlayer> weak = std::static_pointer_cast<VideoPlayer>(shared_from_this());
    soundQueue_->async([ss = soundShared_, weak, gen] {
        std::optional<VideoDecoder::Sound> piece;
        if (ss->stream) piece = ss->stream->read(kSoundPiece);
        fnd::DispatchQueue::main().async([weak, gen, piece = std::move(piece)]() mutable {
            auto self = weak.lock();
            if (!self || gen != self->soundGen_) return;
            self->soundInFlight_ = false;
            // An empty read ends feeding until the next start or stop clears the flag.
            self->soundDone_ = !piece;
            self->device_->append(self.get(), piece ? piece->samples : nullptr);
        });
    });
}

void VideoPlayer::stopSound() {
    // Raised even when nothing is playing, so a first piece still being read cannot start the
    // sound after a pause or seek.
    ++soundGen_;
    soundStarted_ = soundInFlight_ = soundDone_ = false;
    if (device_) device_->stop(this);
}

}  // namespace sdk
