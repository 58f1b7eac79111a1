/*
 * Plays no media: the test moves time, state and duration by hand, and the base class's report
 * functions pass the changes on. Fields are updated before a report goes out, so a listener that
 * reads back sees the new values. Commands go to the player's own log and the shared one, getters
 * to the shared one only. After dispose nothing more is reported.
 */
#include "tests/support/ScriptedPlayer.h"

namespace testhost {

ScriptedPlayer::ScriptedPlayer(ui::Rect frame, std::shared_ptr<CallLog> log)
    : QMVVideoPlayer(frame), log_(std::move(log)) {}

void ScriptedPlayer::command(std::string text) {
    // Copied first, because the next line moves the text away.
    own_.command(text);
    log_->command(std::move(text));
}

void ScriptedPlayer::becomesReady(double duration) {
    duration_ = duration;
    // Only the unknown state turns to paused, so a play() made before loading stays in force.
    if (state_ == QMVVideoPlayerStateUnknown) state_ = QMVVideoPlayerStatePaused;
    if (!disposed_) reportReadyToPlay();
}
void ScriptedPlayer::failsToLoad(HXEError error) {
    if (!disposed_) reportLoadFailed(error);
}
void ScriptedPlayer::durationChanges(double duration) {
    duration_ = duration;
    if (!disposed_) reportDurationChange();
}
void ScriptedPlayer::playsTo(double seconds) {
    time_ = seconds;
    if (!disposed_) reportTimeUpdate();
}
void ScriptedPlayer::finishes() {
    time_ = duration_;
    state_ = QMVVideoPlayerStateStopped;
    if (!disposed_) reportFinishedPlay();
}
void ScriptedPlayer::changesState(QMVVideoPlayerState state) {
    state_ = state;
    reportsState();
}
void ScriptedPlayer::reportsState() {
    if (!disposed_) reportPlaybackStateChange();
}
bool ScriptedPlayer::completeSeek(bool finished) {
    if (seeks_.empty()) return false;
    // Taken off the queue before it runs, so the completion may itself seek or dispose. Seeks
    // complete oldest first, and one without a callback still counts as completed.
    auto completion = std::move(seeks_.front());
    seeks_.pop_front();
    if (completion) completion(finished);
    return true;
}

void ScriptedPlayer::setDelegate(std::weak_ptr<QMVVideoPlayerDelegate> delegate) {
    command("player.setDelegate");
    QMVVideoPlayer::setDelegate(std::move(delegate));
}
void ScriptedPlayer::setGravity(std::string_view gravity) {
    command(call("player.setGravity", std::string(gravity)));
    QMVVideoPlayer::setGravity(gravity);
}
void ScriptedPlayer::setUrl(const fnd::Url& url) {
    command(call("player.setUrl", url.absoluteString()));
    QMVVideoPlayer::setUrl(url);
}
void ScriptedPlayer::setVolume(float volume) {
    command(call("player.setVolume", volume));
    QMVVideoPlayer::setVolume(volume);
}
double ScriptedPlayer::duration() const {
    log_->query("player.duration");
    return duration_;
}
double ScriptedPlayer::currentTime() const {
    log_->query("player.currentTime");
    return time_;
}
QMVVideoPlayerState ScriptedPlayer::state() const {
    log_->query("player.state");
    return state_;
}
void ScriptedPlayer::seek(double seconds, std::function<void(bool)> completion) {
    command(call("player.seek", seconds));
    // The time jumps at once, while the completion waits for completeSeek: after seek(3),
    // currentTime() is 3 with the seek still pending.
    time_ = seconds;
    seeks_.push_back(std::move(completion));
}
void ScriptedPlayer::play() {
    command("player.play");
    if (!disposed_) state_ = QMVVideoPlayerStatePlaying;
}
void ScriptedPlayer::pause() {
    command("player.pause");
    // Pausing a stopped or not yet loaded player leaves its state alone.
    if (!disposed_ && state_ == QMVVideoPlayerStatePlaying) state_ = QMVVideoPlayerStatePaused;
}
void ScriptedPlayer::dispose() {
    command("player.dispose");
    disposed_ = true;
    state_ = QMVVideoPlayerStateStopped;
    // Pending completions are dropped without being called, so completeSeek then returns false.
    seeks_.clear();
}
void ScriptedPlayer::setHidden(bool hidden) {
    command(call("player.setHidden", hidden));
    QMVVideoPlayer::setHidden(hidden);
}

}  // namespace testhost
