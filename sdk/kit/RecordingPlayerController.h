#pragma once
#include "host/QMVVideoPlayerDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class HXERecording;
class HXEWindow;
class QMVVideoPlayer;

namespace fnd {
struct Notification;
}

namespace ui {
class Button;
class Label;
class TapGestureRecognizer;
}  // namespace ui

namespace sdk {

// The reference host's own player screen: the recording's clip on black, fitted, playing from
// the start as soon as it has loaded. A tap anywhere pauses or plays; at the end the last picture
// stays and the play button comes back; going to the background pauses it.
// The status bar is light while it is open. The close button (top left) disposes of the player and
// takes the window away. The game's sound is paused while the screen is open. Main thread only.
class RecordingPlayerController : public ui::ViewController, public QMVVideoPlayerDelegate {
public:
    static constexpr const char* kLoadFailedText = "This clip cannot be played.";

    // The file played for a recording.
    static std::string playablePath(const HXERecording& recording);

    // Opens the screen in an overlay window of its own, above every game and share window; the
    // window holds it until it is closed. None when the host gives no window.
    static std::shared_ptr<RecordingPlayerController> open(const HXERecording& recording);

    explicit RecordingPlayerController(std::string path);
    ~RecordingPlayerController() override;

    void viewDidLoad() override;

    bool isOpen() const { return window_ != nullptr; }
    // Disposes of the player, hides and releases the window, resumes the game's sound.
    void close();

    void closeButtonClickHandler(ui::Button* sender);
    void playButtonClickHandler(ui::Button* sender);
    void tapHandler(ui::TapGestureRecognizer* sender);
    void didEnterBackground(const fnd::Notification& n);

    void videoPlayerReadyToPlay(QMVVideoPlayer* player) override;
    void videoPlayerLoadedFailWithError(QMVVideoPlayer* player, const HXEError& error) override;
    void videoPlayerFinishedPlay(QMVVideoPlayer* player) override;
    void videoPlayerPlaybackStateChange(QMVVideoPlayer* player) override;

    const std::string& path() const { return path_; }
    const std::shared_ptr<QMVVideoPlayer>& player() const { return player_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<HXEWindow>& window() const { return window_; }
    bool hasFailed() const { return failed_; }

private:
    bool isPlaying() const;
    void togglePlay();
    void showFailure();
    void refreshControls();
    // What close() and the destructor share: nothing here may need a shared_ptr to this.
    void tearDown();

    std::string path_;
    std::shared_ptr<HXEWindow> window_;
    std::shared_ptr<QMVVideoPlayer> player_;
    std::shared_ptr<ui::Button> closeButton_, playButton_;
    std::shared_ptr<ui::Label> messageLabel_;
    bool soundPaused_ = false;
    // The status bar turns light over the black screen; the style before comes back on close.
    std::optional<ui::StatusBarStyle> savedStatusBarStyle_;
    bool ready_ = false, failed_ = false;
    bool wantsPlay_ = true;  // what the user asked for while the clip was still loading
};

}  // namespace sdk
