#pragma once
#include "host/HXEError.h"
#include "host/QMVVideoPlayerDelegate.h"
#include "platform/foundation/Url.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The player's state: only Playing plays.
using QMVVideoPlayerState = std::int32_t;
inline constexpr QMVVideoPlayerState QMVVideoPlayerStateUnknown = 0;  // nothing loaded yet
inline constexpr QMVVideoPlayerState QMVVideoPlayerStatePlaying = 1;
inline constexpr QMVVideoPlayerState QMVVideoPlayerStatePaused = 2;
inline constexpr QMVVideoPlayerState QMVVideoPlayerStateStopped = 3;  // at the end, or disposed

// The host's video player: a view that shows a clip with a video gravity and reports to its
// delegate. The host provides the playing (initWithFrame asks the installed host); the base
// class keeps the properties every player has and delivers the reports. Main thread only.
class QMVVideoPlayer : public ui::View {
public:
    // The installed host's player for the frame, or none.
    static std::shared_ptr<QMVVideoPlayer> initWithFrame(ui::Rect frame);

    explicit QMVVideoPlayer(ui::Rect frame) : ui::View(frame) {}

    // Held weakly.
    std::shared_ptr<QMVVideoPlayerDelegate> delegate() const { return delegate_.lock(); }
    virtual void setDelegate(std::weak_ptr<QMVVideoPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // An av:: video gravity name (AVLayerVideoGravityResizeAspect by default).
    const std::string& gravity() const { return gravity_; }
    virtual void setGravity(std::string_view gravity) { gravity_ = std::string(gravity); }

    // The clip's file URL; setting one starts loading it.
    const std::optional<fnd::Url>& url() const { return url_; }
    virtual void setUrl(const fnd::Url& url) { url_ = url; }

    float volume() const { return volume_; }
    virtual void setVolume(float volume) { volume_ = volume; }

    // Seconds.
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual QMVVideoPlayerState state() const = 0;
    // The completion (may be empty) gets whether the seek finished.
    virtual void seek(double seconds, std::function<void(bool finished)> completion) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and lets the clip go; the player reports nothing afterwards.
    virtual void dispose() = 0;

protected:
    // Deliver one report to the delegate, when it is still there.
    void reportReadyToPlay();
    void reportLoadFailed(const HXEError& error);
    void reportDurationChange();
    void reportFinishedPlay();
    void reportTimeUpdate();
    void reportPlaybackStateChange();

private:
    std::weak_ptr<QMVVideoPlayerDelegate> delegate_;
    std::string gravity_ = "AVLayerVideoGravityResizeAspect";
    std::optional<fnd::Url> url_;
    float volume_ = 1.0f;
};
