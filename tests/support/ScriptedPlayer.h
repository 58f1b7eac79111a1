#pragma once
#include "host/QMVVideoPlayer.h"
#include "tests/support/CallLog.h"

#include <deque>
#include <functional>
#include <memory>

namespace testhost {

// A video player whose reports the test sends. Commands are logged as "player.<name>"
// ("player.seek(2.5)", "player.play"); play and pause change state() at once but report
// nothing until the test says so; seek moves currentTime at once and keeps its completion
// until the test runs it.
//
//   auto player = host->lastPlayer();
//   player->becomesReady(30);        // duration 30, videoPlayerReadyToPlay
//   player->playsTo(4);              // currentTime 4, videoPlayerTimeUpdate
//   player->completeSeek();          // runs the oldest pending seek completion with true
//   player->finishes();              // state Stopped, videoPlayerFinishedPlay
class ScriptedPlayer : public QMVVideoPlayer {
public:
    ScriptedPlayer(ui::Rect frame, std::shared_ptr<CallLog> log);

    // --- the test's script ---------------------------------------------------------------------
    void becomesReady(double duration);
    void failsToLoad(HXEError error = {"QMVVideoPlayer", 1, "cannot load"});
    void durationChanges(double duration);
    void playsTo(double seconds);
    void finishes();
    void changesState(QMVVideoPlayerState state);
    // Reports the current state (after play or pause, as a real player would shortly after).
    void reportsState();
    // Runs the oldest pending seek completion; false when none is pending.
    bool completeSeek(bool finished = true);
    std::size_t pendingSeeks() const { return seeks_.size(); }
    bool isDisposed() const { return disposed_; }
    // This player's own commands (the host's log has every player's).
    const CallLog& calls() const { return own_; }

    // --- QMVVideoPlayer -------------------------------------------------------------------------
    void setDelegate(std::weak_ptr<QMVVideoPlayerDelegate> delegate) override;
    void setGravity(std::string_view gravity) override;
    void setUrl(const fnd::Url& url) override;
    void setVolume(float volume) override;
    double duration() const override;
    double currentTime() const override;
    QMVVideoPlayerState state() const override;
    void seek(double seconds, std::function<void(bool)> completion) override;
    void play() override;
    void pause() override;
    void dispose() override;
    void setHidden(bool hidden) override;

private:
    void command(std::string text);
    std::shared_ptr<CallLog> log_;
    CallLog own_;
    double duration_ = 0, time_ = 0;
    QMVVideoPlayerState state_ = QMVVideoPlayerStateUnknown;
    std::deque<std::function<void(bool)>> seeks_;
    bool disposed_ = false;
};

}  // namespace testhost
