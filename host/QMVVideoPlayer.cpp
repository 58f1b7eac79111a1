/*
 * Player creation goes to the installed host; each report goes to the matching delegate method,
 * with this player as its sender.
 */
#include "host/QMVVideoPlayer.h"

#include "host/Host.h"

std::shared_ptr<QMVVideoPlayer> QMVVideoPlayer::initWithFrame(ui::Rect frame) {
    return host::services().videoPlayerWithFrame(frame);
}

void QMVVideoPlayer::reportReadyToPlay() {
    // Locking the weak pointer keeps the delegate alive until the call returns. With no delegate
    // left, the report is dropped.
    if (auto d = delegate()) d->videoPlayerReadyToPlay(this);
}
void QMVVideoPlayer::reportLoadFailed(const HXEError& error) {
    if (auto d = delegate()) d->videoPlayerLoadedFailWithError(this, error);
}
void QMVVideoPlayer::reportDurationChange() {
    if (auto d = delegate()) d->videoPlayerLoadedDurationChange(this);
}
void QMVVideoPlayer::reportFinishedPlay() {
    if (auto d = delegate()) d->videoPlayerFinishedPlay(this);
}
void QMVVideoPlayer::reportTimeUpdate() {
    if (auto d = delegate()) d->videoPlayerTimeUpdate(this);
}
void QMVVideoPlayer::reportPlaybackStateChange() {
    if (auto d = delegate()) d->videoPlayerPlaybackStateChange(this);
}
