#pragma once
#include "host/QMVVideoPlayer.h"
#include "platform/ui/Layer.h"
#include "sdk/player/VideoDecoder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace fnd {
class DispatchQueue;
class DisplayLink;
class Timer;
}  // namespace fnd

namespace sdk {

class SoundDevice;

// The reference host's video player. A serial queue decodes the clip ahead of the clock; the
// main thread shows the picture due at the play position in the view's layer with the chosen
// gravity. The play position follows the main run loop's clock (so it runs under a manual
// clock too); the sound track goes to the sound device when there is one, read a piece at a
// time on a queue of its own, a few seconds ahead of what is heard.
//
// Reports: duration change and ready-to-play once loaded (or load failed), a time update
// about ten times a second while playing and after each seek, playback state changes shortly
// after play and pause, finished at the end. After dispose() it reports nothing.
class VideoPlayer : public QMVVideoPlayer {
public:
    // Enough to stay on time under load; each more is a converted picture held (the strip
    // decodes beside the player in the editor).
    static constexpr int kFramesAhead = 6;
    // Asked of the decoder at a time, never past kFramesAhead.
    static constexpr int kFramesPerRequest = 3;
    static constexpr double kTimeUpdateInterval = 0.1;
    // Sound is read in pieces of this length and kept this far ahead of what is heard.
    static constexpr double kSoundPiece = 0.5;
    static constexpr double kSoundAhead = 1.5;

    static std::shared_ptr<VideoPlayer> create(ui::Rect frame, std::shared_ptr<SoundDevice> sound = nullptr);
    VideoPlayer(ui::Rect frame, std::shared_ptr<SoundDevice> sound);
    ~VideoPlayer() override;

    void setGravity(std::string_view gravity) override;
    void setUrl(const fnd::Url& url) override;
    void setVolume(float volume) override;
    double duration() const override { return duration_; }
    double currentTime() const override;
    QMVVideoPlayerState state() const override { return state_; }
    // A newer seek (or dispose) supersedes a pending one, whose completion then gets false.
    void seek(double seconds, std::function<void(bool)> completion) override;
    void play() override;
    void pause() override;
    void dispose() override;

    bool isReady() const { return ready_; }
    // True while the decoding queue owes this player an answer (tests and scripted runs wait
    // for it to clear before a screenshot).
    bool isBusy() const { return outstanding_ > 0; }
    // The time of the picture on show, or -1 before the first.
    double shownFrameTime() const { return shownTime_; }
    bool hasSound() const { return soundRate_ > 0; }

    // Pictures since the clip was loaded: shown while playing, shown more than a display tick
    // after they were due, and never shown (skipped by the decoder as late, or passed over);
    // of those never shown, the ones never even decoded (decoding behind the clock jumped to a
    // keyframe or left unreferenced pictures out); the most converted pictures held ahead at once.
    struct Stats {
        int shown = 0, late = 0, dropped = 0;
        int skipped = 0;
        int mostAhead = 0;
    };
    const Stats& stats() const { return stats_; }
    // What the decoder converts to: the layer's pixel size for the gravity (rounded), at the
    // screen's scale.
    VideoDecoder::Target target() const;
    static VideoDecoder::Target targetFor(ui::Size box, double scale, ui::LayerGravity gravity, int videoWidth,
                                          int videoHeight);

private:
    struct Shared;
    // Runs work on the decoding queue; its answer comes back to `done` on the main thread
    // (skipped when the player has gone).
    template <class Answer>
    void submit(std::function<Answer(Shared&)> work, std::function<void(VideoPlayer&, Answer)> done);
    void requestFrames();
    void show(const VideoDecoder::Frame& f);
    void tick();
    void startClock();
    void stopClock();
    void finish();
    void setState(QMVVideoPlayerState s);
    void startSound();
    void stopSound();
    void feedSound();

    std::shared_ptr<Shared> shared_;  // touched on the queue only
    struct SoundShared;
    std::shared_ptr<SoundShared> soundShared_;  // touched on the sound queue only
    // Declared after the state they touch: destroyed first, so the workers have finished with it.
    std::shared_ptr<fnd::DispatchQueue> queue_;
    std::shared_ptr<fnd::DispatchQueue> soundQueue_;
    std::shared_ptr<SoundDevice> device_;
    int soundRate_ = 0;           // of the clip's sound track; 0 without one
    std::uint64_t soundGen_ = 0;  // bumped by each start and stop of the sound: older pieces dropped
    bool soundStarted_ = false, soundInFlight_ = false, soundDone_ = false;
    std::uint64_t gen_ = 0;  // bumped by load, seek and dispose: older answers are dropped
    int outstanding_ = 0;
    bool ready_ = false, disposed_ = false, framesInFlight_ = false, atEnd_ = false;
    bool playWhenReady_ = false;
    double duration_ = 0;
    QMVVideoPlayerState state_ = QMVVideoPlayerStateUnknown;
    double position_ = 0;     // while not playing
    double startedAt_ = 0;    // clock time of the last start
    double startedFrom_ = 0;  // position at the last start
    double shownTime_ = -1;
    int videoWidth_ = 0, videoHeight_ = 0;  // upright picture size
    Stats stats_;
    std::deque<VideoDecoder::Frame> frames_;
    std::function<void(bool)> pendingSeek_;
    std::shared_ptr<fnd::DisplayLink> link_;
    std::shared_ptr<fnd::Timer> updates_;
};

}  // namespace sdk
