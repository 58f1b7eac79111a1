// Playback inside the trim, the timeline's drags, OK and back, and the delivery of their results.
#include "editor/HXEVideoEditorViewController.h"
#include "host/HXEContext.h"

#include "host/HXEAudioPlayerAdditions.h"
#include "host/HXERecording.h"
#include "host/HXEWindow.h"
#include "host/QMVVideoPlayer.h"
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kFirstFrame = 0.1;  // the first ready report shows the clip at least this far in

// Whole seconds toward zero; anything that is not a number counts as 0 and the range is capped,
// so the conversion is always defined.
std::int64_t wholeSeconds(double s) {
    if (!std::isfinite(s)) return 0;
    // Just under the largest 64-bit integer, about 9.22e18, so the clamped value fits. The cast
    // drops the fraction: 3.9 becomes 3 and -1.9 becomes -1.
    constexpr double kCap = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(s, -kCap, kCap));
}

}  // namespace

// Zero stands for "length not known": no player, or a length that is infinite, not a number or not
// positive. Callers that store or divide test for it first.
double HXEVideoEditorViewController::playerDuration() const {
    if (!_player) return 0;
    const double d = _player->duration();
    return std::isfinite(d) && d > 0 ? d : 0;
}

// Converts seconds to the timeline's 0..1 scale: 3 s of a 12 s clip is 0.25. The result is not
// clamped, so a time beyond the clip gives more than 1. An unknown length gives no value instead
// of a division by zero.
std::optional<double> HXEVideoEditorViewController::fractionOf(double seconds) const {
    const double d = playerDuration();
    if (d <= 0 || !std::isfinite(seconds)) return std::nullopt;
    return seconds / d;
}

void HXEVideoEditorViewController::seekPlayer(double seconds) {
    if (_player) _player->seek(seconds, {});
}

// Pauses whichever player carries the commentary, chosen by its type. It leaves _commentPlayed
// alone; callers that need it reset do so themselves.
void HXEVideoEditorViewController::pauseComment() {
    if (!_recording) return;
    const HXECommentType type = _recording->commentType();
    if (type == HXECommentTypeAudio) {
        if (_audioPlayer) _audioPlayer->pause();
    } else if (type == HXECommentTypeVideo) {
        if (_commentView && _commentView->player()) _commentView->player()->pause();
    }
}

// --- player reports ----------------------------------------------------------------------------

void HXEVideoEditorViewController::videoPlayerReadyToPlay(QMVVideoPlayer* p) {
    if (!p) return;
    // The duration is refreshed on each ready report; everything after the next check happens
    // once.
    if (_topBar) _topBar->setDuration(p->duration());
    // Without a recording the flag stays unset, so a later ready report can still do the setup.
    if (!_recording || initialized_) return;
    initialized_ = true;
    if (trimEndUnknown_ && playerDuration() > 0) {
        // The recording's own length was unusable: the whole clip as the player sees it.
        oldTrimEnd_ = newTrimEnd_ = playerDuration();
        trimEndUnknown_ = false;
    }
    if (_topBar) {
        const auto& timeline = _topBar->editProgressView();
        // The strip takes fractions, the trim is held in seconds. A marker whose fraction cannot
        // be computed is left where it is.
        if (auto f = fractionOf(newTrimStart_)) timeline->setStartValue(*f);
        if (!trimEndUnknown_)
            if (auto f = fractionOf(newTrimEnd_)) timeline->setEndValue(*f);
        _topBar->setPlayTime(newTrimStart_);
    }
    const double trimStart = _recording->trimStart();
    // A trim start of 0 seeks to 0.1, one of 4 seeks to 4. The finite check is needed because
    // std::max would let infinity through.
    p->seek(std::isfinite(trimStart) ? std::max(kFirstFrame, trimStart) : kFirstFrame, {});
}

void HXEVideoEditorViewController::videoPlayerTimeUpdate(QMVVideoPlayer* p) {
    // Reports from a player that is no longer the current one must not move the play time or stop
    // the clip.
    if (!p || p != _player.get()) return;
    if (_topBar) _topBar->setPlayTime(p->currentTime());
    // The end marker as a fraction, or the whole clip without a top bar. With a 20 s clip and a
    // marker at 0.75, playback stops at 15 s.
    const double end = _topBar ? _topBar->editProgressView()->endValue() : 1;
    // Equal counts: a report exactly at the trim end stops there.
    if (p->currentTime() >= p->duration() * end) {
        p->pause();
        videoPlayerFinishedPlay(p);
        pauseComment();
    }
}

void HXEVideoEditorViewController::videoPlayerFinishedPlay(QMVVideoPlayer*) {
    setPlayButtonPlaying(false);
    // Makes the next press of the play button rewind to the trim start instead of resuming at the
    // end.
    _finishedPlay = true;
    _commentPlayed = false;
    showControlPanel(true);
    if (_hasRecordComment) endCommentRecording();
}

void HXEVideoEditorViewController::videoPlayerPlaybackStateChange(QMVVideoPlayer* p) {
    if (!p) return;
    switch (p->state()) {
    case QMVVideoPlayerStatePaused:
    case QMVVideoPlayerStateStopped:
        // Cleared on pause and stop alike, so that the next press of play starts the commentary
        // again along with the clip.
        _commentPlayed = false;
        pauseComment();
        setPlayButtonPlaying(false);
        break;
    case QMVVideoPlayerStatePlaying:
        setPlayButtonPlaying(true);
        showControlPanel(false);
        break;
    default:
        break;
    }
}

// --- play button -------------------------------------------------------------------------------

void HXEVideoEditorViewController::setPlayButtonPlaying(bool playing) {
    if (!_playButton) return;
    // The selected state is also the record of whether the clip is meant to be playing;
    // playButtonClickHander reads it back to decide what a press does.
    _playButton->setSelected(playing);
    auto context = HXEContext::defaultContext();
    const char* key = playing ? "ACCESSIBILITY_PLAYING" : "ACCESSIBILITY_PAUSED";
    _playButton->setAccessibilityValue(context ? context->localizedStringWithName(key) : key);
}

void HXEVideoEditorViewController::playButtonClickHander(ui::Button*) {
    if (!_playButton) return;
    // The button is flipped first, and the rest acts on the new state: not selected now means the
    // press asked for a pause.
    setPlayButtonPlaying(!_playButton->isSelected());
    if (!_playButton->isSelected()) {
        if (_player) _player->pause();
        if (_commentPlayed) pauseComment();
        return;
    }
    if (!_player) return;
    if (_finishedPlay) {
        // The start marker in seconds: 0.25 of a 20 s clip is 5. The commentary is started from
        // the same value once the seek is done.
        const double p0 = (_topBar ? _topBar->editProgressView()->startValue() : 0) * playerDuration();
        // The callback is handed to the player itself, so a strong capture could keep the player
        // or the screen alive for as long as it is held.
        std::weak_ptr<QMVVideoPlayer> weakPlayer = _player;
        auto weak = weakSelf();
        _player->seek(p0, [weakPlayer, weak, p0](bool) {
            auto player = weakPlayer.lock();
            if (!player) return;
            player->setVolume(1.0f);
            player->play();
            if (auto self = weak.lock()) self->playComment(p0);
        });
        // Cleared at once rather than in the callback, so a pause and another play before the seek
        // completes take the resume path below instead of rewinding again.
        _finishedPlay = false;
        return;
    }
    // Full volume first, since an earlier run under an audio commentary may have left the clip at
    // half; the audio branch below lowers it again.
    _player->setVolume(1.0f);
    _player->play();
    if (_commentPlayed || !_recording) return;
    // The commentary goes on where it stands.
    const HXECommentType type = _recording->commentType();
    if (type == HXECommentTypeVideo) {
        if (_commentView && _commentView->player()) _commentView->player()->play();
    } else if (type == HXECommentTypeAudio) {
        // The clip runs at half volume under an audio commentary.
        _player->setVolume(0.5f);
        if (_audioPlayer) HXEAudioPlayerAdditions::HXE_play(_audioPlayer);
    }
}

// --- timeline drags ----------------------------------------------------------------------------
// Before the player knows its length a drag cannot be turned into seconds: the trim stays as it
// was (the first ready report puts the strip back on it) rather than collapsing to 0..0.

void HXEVideoEditorViewController::progressViewLeftTrimBeginDrag(HXE_VideoEditorViewProgressView* v) {
    if (_player) _player->pause();
    // Shows the frame under the marker being grabbed. The right marker's handler does the same
    // with the end value, while dragging the whole range stays at the play position.
    seekPlayer(v->startValue() * playerDuration());
    pauseComment();
}

void HXEVideoEditorViewController::progressViewRightTrimBeginDrag(HXE_VideoEditorViewProgressView* v) {
    if (_player) _player->pause();
    seekPlayer(v->endValue() * playerDuration());
    pauseComment();
}

void HXEVideoEditorViewController::progressViewTrimBeginDrag(HXE_VideoEditorViewProgressView* v) {
    if (_player) _player->pause();
    seekPlayer(v->playedValue() * playerDuration());
    pauseComment();
}

// No seek here: the thumb is the play position itself, and the clip follows when the drag ends.
void HXEVideoEditorViewController::progressViewThumbBeginDrag(HXE_VideoEditorViewProgressView*) {
    if (_player) _player->pause();
    pauseComment();
}

void HXEVideoEditorViewController::progressViewLeftTrimEndDrag(HXE_VideoEditorViewProgressView* v) {
    const double D = playerDuration();
    // Returns from the marker's frame to the play position. Only the trim is guarded by D; the
    // seek goes to 0 while the length is unknown.
    seekPlayer(v->playedValue() * D);
    if (D > 0) newTrimStart_ = v->startValue() * D;
    // Finishing any of the three trim drags calls deleteComment, whether or not the marker ended
    // up somewhere else; a thumb drag does not.
    deleteComment();
}

void HXEVideoEditorViewController::progressViewRightTrimEndDrag(HXE_VideoEditorViewProgressView* v) {
    const double D = playerDuration();
    seekPlayer(v->playedValue() * D);
    if (D > 0) newTrimEnd_ = v->endValue() * D;
    deleteComment();
}

void HXEVideoEditorViewController::progressViewTrimEndDrag(HXE_VideoEditorViewProgressView* v) {
    const double D = playerDuration();
    seekPlayer(v->playedValue() * D);
    if (D > 0) {
        newTrimStart_ = v->startValue() * D;
        newTrimEnd_ = v->endValue() * D;
    }
    deleteComment();
}

void HXEVideoEditorViewController::progressViewThumbEndDrag(HXE_VideoEditorViewProgressView* v) {
    const double D = playerDuration();
    // The user has chosen a new position, so the next play goes on from there rather than from the
    // trim start.
    _finishedPlay = false;
    seekPlayer(v->playedValue() * D);
    // Commentary time counts from the trim start, not from the start of the clip. In a 20 s clip
    // with the start at 0.25 and the thumb at 0.4, the clip goes to 8 s and the commentary to 3 s.
    const double c = (v->playedValue() - v->startValue()) * D;
    const HXECommentType type = _recording ? _recording->commentType() : HXECommentTypeNone;
    if (type == HXECommentTypeVideo) {
        if (_commentView && _commentView->player()) _commentView->player()->seek(c, {});
    } else if (type == HXECommentTypeAudio && _audioPlayer) {
        _audioPlayer->setCurrentTime(c);
    }
}

// --- OK, back and results ----------------------------------------------------------------------

void HXEVideoEditorViewController::okButtonClickHandler(ui::Button*) {
    if (closing_) return;
    if (_player) _player->pause();
    if (_indicatorView) _indicatorView->startAnimating();
    // Compared in whole seconds: a start moved from 3.2 to 3.9 is no edit, one moved from 3.9 to
    // 4.1 is. The recording is then given the exact, unrounded times.
    const bool moved = wholeSeconds(newTrimStart_) != wholeSeconds(oldTrimStart_) ||
                       wholeSeconds(newTrimEnd_) != wholeSeconds(oldTrimEnd_);
    if (moved) {
        hasEditVideo_ = true;
        if (_recording) _recording->trimFromTime(newTrimStart_, newTrimEnd_);
    }
    // Has to be set before dismissWith, because dispatchChangedEvent sends nothing without it.
    needDispatchOKEvent_ = true;
    dismissWith(&HXEVideoEditorViewController::dispatchChangedEvent);
}

void HXEVideoEditorViewController::backButtonClickHandler(ui::Button*) {
    if (closing_) return;
    needDispatchCloseEvent_ = true;
    // Leaving this way disposes of the player and never calls trimFromTime, so new trim values are
    // not applied to the recording.
    if (_player) _player->dispose();
    dismissWith(&HXEVideoEditorViewController::dispatchCloseEvent);
}

// Takes the member that reports the result and runs it once the dismissal has completed, so the
// handlers are called after the screen has gone.
void HXEVideoEditorViewController::dismissWith(void (HXEVideoEditorViewController::*dispatch)()) {
    // A second press during the dismissal would send a second, contradicting result.
    closing_ = true;
    // The platform refuses a dismissal while the opening animation runs; the press waits for
    // its end (viewDidAppear) instead of being lost.
    if (isBeingPresented()) {
        pendingDismissal_ = dispatch;
        return;
    }
    // Looked up before the dismissal, as the view may no longer be in its window when the
    // completion runs.
    std::weak_ptr<ui::View> weakWindow;
    if (isViewLoaded())
        if (ui::Window* w = view()->window()) weakWindow = w->weak_from_this();
    auto weak = weakSelf();
    dismissViewControllerAnimated(true, [weak, weakWindow, dispatch] {
        // The result goes out before the window is hidden. The two steps are independent: the
        // window is hidden even if the controller is gone, and a window of another type is left
        // alone.
        if (auto self = weak.lock()) ((*self).*dispatch)();
        if (auto window = std::dynamic_pointer_cast<HXEWindow>(weakWindow.lock())) window->hide();
    });
}

void HXEVideoEditorViewController::dispatchChangedEvent() {
    if (!needDispatchOKEvent_) return;
    // Cleared before the handler runs, so a handler that leads back here cannot send the result
    // twice. dispatchCloseEvent keeps the same order with its own flag.
    needDispatchOKEvent_ = false;
    if (_okHandler) _okHandler(hasEditVideo_);
}

void HXEVideoEditorViewController::dispatchCloseEvent() {
    if (!needDispatchCloseEvent_) return;
    needDispatchCloseEvent_ = false;
    if (_cancelHandler) _cancelHandler();
}
