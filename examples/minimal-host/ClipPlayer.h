#pragma once
#include "host/QMVVideoPlayer.h"

#include <functional>
#include <memory>

namespace av {
class AssetImageGenerator;
}
namespace fnd {
class Timer;
}

// The game's video player, on the platform's media layer: the play position follows the main
// run loop's clock, and ten times a second the layer shows the clip's picture at that position
// (the keyframe at or before it, which is all a minimal player needs). Reports arrive on the
// main queue, never inside the call that caused them.
class ClipPlayer : public QMVVideoPlayer {
public:
    static constexpr double kTick = 0.1;

    static std::shared_ptr<ClipPlayer> create(ui::Rect frame);
    explicit ClipPlayer(ui::Rect frame) : QMVVideoPlayer(frame) {}
    ~ClipPlayer() override;

    void setGravity(std::string_view gravity) override;
    void setUrl(const fnd::Url& url) override;
    double duration() const override { return duration_; }
    double currentTime() const override;
    QMVVideoPlayerState state() const override { return state_; }
    void seek(double seconds, std::function<void(bool)> completion) override;
    void play() override;
    void pause() override;
    void dispose() override;

private:
    // Runs fn on the main queue later, unless the player has gone or been disposed.
    void later(std::function<void(ClipPlayer&)> fn);
    void tick();
    void showPicture(double at);
    void setState(QMVVideoPlayerState s);

    std::shared_ptr<av::AssetImageGenerator> generator_;
    std::shared_ptr<fnd::Timer> ticker_;
    QMVVideoPlayerState state_ = QMVVideoPlayerStateUnknown;
    double duration_ = 0;
    double position_ = 0;    // while not playing
    double startedAt_ = 0;   // clock time of the last play
    double startedFrom_ = 0; // position at the last play
    bool disposed_ = false;
};
