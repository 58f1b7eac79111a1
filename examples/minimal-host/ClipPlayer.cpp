/*
 * Plays a clip by showing still pictures from an image generator at a position worked out from the
 * run loop's clock. While playing, the position is the start position plus the time since;
 * otherwise it is the stored position_. play starts a timer whose ticks refresh the picture,
 * report the time and detect the end. Most reports go through later, which queues them on the main
 * queue and drops them once the player is disposed.
 */
#include "ClipPlayer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/media/VideoGravity.h"

#include <algorithm>
#include <cmath>

namespace {

ui::LayerGravity layerGravity(std::string_view g) {
    if (g == av::AVLayerVideoGravityResize) return ui::LayerGravity::Resize;
    if (g == av::AVLayerVideoGravityResizeAspectFill) return ui::LayerGravity::ResizeAspectFill;
    return ui::LayerGravity::ResizeAspect;
}

}  // namespace

std::shared_ptr<ClipPlayer> ClipPlayer::create(ui::Rect frame) {
    auto player = std::make_shared<ClipPlayer>(frame);
    player->setBackgroundColor(ui::Color::blackColor());
    // Looks redundant, but it passes the gravity already held by the base class on to the layer.
    player->setGravity(player->gravity());
    return player;
}

ClipPlayer::~ClipPlayer() {
    // The timer's block holds the player only weakly, so the player can go while the timer is
    // still scheduled.
    if (ticker_) ticker_->invalidate();
}

void ClipPlayer::setGravity(std::string_view gravity) {
    QMVVideoPlayer::setGravity(gravity);
    layer()->setContentsGravity(layerGravity(gravity));
}

void ClipPlayer::later(std::function<void(ClipPlayer&)> fn) {
    // Needs the player to be owned by a shared_ptr, which create ensures.
    std::weak_ptr<ClipPlayer> weak = std::static_pointer_cast<ClipPlayer>(shared_from_this());
    fnd::DispatchQueue::main().async([weak, fn = std::move(fn)] {
        // Checked when the block runs, so dispose also silences reports queued before it.
        if (auto self = weak.lock(); self && !self->disposed_) fn(*self);
    });
}

// [hosting:player-load]
void ClipPlayer::setUrl(const fnd::Url& url) {
    QMVVideoPlayer::setUrl(url);
    auto asset = av::URLAsset::URLAssetWithURL(url);
    if (!asset->isReadable() || !asset->hasVideo()) {
        // With no generator, play and showPicture do nothing.
        generator_.reset();
        later([error = asset->error()](ClipPlayer& p) {
            p.reportLoadFailed({"minimal-host", 1, error.empty() ? "no video track" : error});
        });
        return;
    }
    generator_ = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator_->setAppliesPreferredTrackTransform(true);
    duration_ = asset->duration().seconds();
    position_ = 0;
    showPicture(0);
    setState(QMVVideoPlayerStatePaused);
    // Queued after setState, so a state change is reported before the duration and readiness.
    later([](ClipPlayer& p) {
        p.reportDurationChange();
        p.reportReadyToPlay();
    });
}
// [/hosting:player-load]

double ClipPlayer::currentTime() const {
    if (state_ != QMVVideoPlayerStatePlaying) return position_;
    // Started from 2 at clock time 100, the position at 103.5 is 5.5, capped at the clip's length.
    return std::min(duration_, startedFrom_ + (fnd::RunLoop::main().now() - startedAt_));
}

void ClipPlayer::seek(double seconds, std::function<void(bool)> completion) {
    // clamp would let not-a-number through, so it is replaced first.
    if (!std::isfinite(seconds)) seconds = 0;
    const double to = std::clamp(seconds, 0.0, duration_);
    // Both forms of the position are reset, so a seek works whether or not the clip is playing.
    position_ = startedFrom_ = to;
    startedAt_ = fnd::RunLoop::main().now();
    showPicture(to);
    later([completion = std::move(completion)](ClipPlayer& p) {
        p.reportTimeUpdate();
        if (completion) completion(true);
    });
}

void ClipPlayer::play() {
    if (!generator_ || state_ == QMVVideoPlayerStatePlaying) return;
    // Playing from the end starts over.
    if (position_ >= duration_) position_ = 0;
    startedFrom_ = position_;
    startedAt_ = fnd::RunLoop::main().now();
    std::weak_ptr<ClipPlayer> weak = std::static_pointer_cast<ClipPlayer>(shared_from_this());
    ticker_ = fnd::Timer::scheduledTimer(kTick, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) self->tick();
    });
    setState(QMVVideoPlayerStatePlaying);
}

void ClipPlayer::pause() {
    if (state_ != QMVVideoPlayerStatePlaying) return;
    // Read before the state changes, because currentTime follows the clock only in the playing
    // state.
    position_ = currentTime();
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    setState(QMVVideoPlayerStatePaused);
}

void ClipPlayer::dispose() {
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    generator_.reset();
    layer()->setContents(nullptr);
    // Set directly, so no state change is reported.
    state_ = QMVVideoPlayerStateStopped;
    disposed_ = true;
}

void ClipPlayer::tick() {
    const double now = currentTime();
    showPicture(now);
    reportTimeUpdate();
    if (now >= duration_) {
        // Stored before leaving the playing state, so the position stays exactly at the end. The
        // finish is reported at once, ahead of the queued state change.
        position_ = duration_;
        if (ticker_) ticker_->invalidate();
        ticker_.reset();
        setState(QMVVideoPlayerStateStopped);
        reportFinishedPlay();
    }
}

void ClipPlayer::showPicture(double at) {
    if (!generator_) return;
    // Keyframes are decoded once each; a picture between them keeps the last one.
    if (auto image = generator_->copyCGImageAtTime(av::MediaTime::make(std::llround(at * 600), 600), nullptr))
        layer()->setContents(image);
}

void ClipPlayer::setState(QMVVideoPlayerState s) {
    if (state_ == s) return;
    state_ = s;
    later([](ClipPlayer& p) { p.reportPlaybackStateChange(); });
}
