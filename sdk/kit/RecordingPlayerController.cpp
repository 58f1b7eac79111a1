/*
 * Shows one recording's clip in an overlay window with a play button, a close button and a text
 * for a clip that cannot be played. open makes the window and the screen, viewDidLoad builds the
 * controls and starts the player, and the player's delegate calls then move the state on.
 * refreshControls works out the play button's visibility anew after each change, from failed_ and
 * isPlaying. The window holds the screen as its root and the screen holds the window, a cycle that
 * tearDown breaks.
 */
#include "sdk/kit/RecordingPlayerController.h"

#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"

#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/HXEWindow.h"
#include "host/Hovrex.h"
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/media/VideoGravity.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "sdk/store/Recording.h"

#include <utility>

namespace sdk {

namespace {
constexpr double kCloseSide = 44;  // a finger's width; the drawn cross is 24 points
constexpr double kPlaySide = 72;
constexpr double kMargin = 6;
}  // namespace

std::string RecordingPlayerController::playablePath(const HXERecording& recording) {
    // The reference host's recordings know their edited clip; another host's play the file.
    if (const auto* own = dynamic_cast<const Recording*>(&recording))
        if (const auto* share = ShareSession::of(*own)) return share->editedClipPath();
    // Also reached by a Recording that has no share session.
    return recording.path();
}

std::shared_ptr<RecordingPlayerController> RecordingPlayerController::open(const HXERecording& recording) {
    // Made first, so that without a window the early return leaves the sound and the status bar
    // untouched.
    auto window = HXEWindow::initWithFrame(ui::Screen::mainScreen().bounds());
    if (!window) {
        fnd::Log::write("host: no window for the player");
        return nullptr;
    }
    // The screen must be owned by a shared_ptr, since viewDidLoad and close both call
    // shared_from_this.
    auto screen = std::make_shared<RecordingPlayerController>(playablePath(recording));
    Hovrex::pauseAllSound();
    // Records that this screen owes one resumeAllSound. tearDown clears the flag as it resumes, so
    // a screen built without open does not resume sound it never paused.
    screen->soundPaused_ = true;
    auto& app = ui::Application::sharedApplication();
    screen->savedStatusBarStyle_ = app.statusBarStyle();
    app.setStatusBarStyle(ui::StatusBarStyle::LightContent);
    // Set before the screen is handed to the window, because close does nothing while window_ is
    // null.
    screen->window_ = window;
    // The root (not a presented screen): it is there at once and goes at once with the window.
    window->setRootViewController(screen);
    window->show();
    return screen;
}

// Only keeps the path: shared_from_this does not work in a constructor, so the player and the
// controls wait for viewDidLoad.
RecordingPlayerController::RecordingPlayerController(std::string path) : path_(std::move(path)) {}

// Covers a screen dropped without close. After a close the members are already emptied, so the
// sound and the status bar are not restored twice.
RecordingPlayerController::~RecordingPlayerController() { tearDown(); }

void RecordingPlayerController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The targets below are member functions of this class, so the base class's pointer is cast
    // down.
    auto self = std::static_pointer_cast<RecordingPlayerController>(shared_from_this());
    const auto& root = view();
    const ui::Rect b = root->bounds();
    root->setBackgroundColor(ui::Color::blackColor());
    auto context = HXEContext::defaultContext();

    player_ = QMVVideoPlayer::initWithFrame(b);
    if (player_) {
        player_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        player_->setGravity(av::AVLayerVideoGravityResizeAspect);
        player_->setDelegate(self);
        // Added before the label and the buttons, so that they lie over the picture.
        root->addSubview(player_);
    }

    // Centred, with 16 points at each side: in a view of 320 by 480 the top is (480 - 44) / 2 =
    // 218 and the width 288.
    messageLabel_ = ui::Label::initWithFrame({16, (b.height() - 44) / 2, b.width() - 32, 44});
    messageLabel_->setText(kLoadFailedText);
    messageLabel_->setFont(ui::Font::systemFontOfSize(16));
    messageLabel_->setTextColor(ui::Color::whiteColor());
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setNumberOfLines(2);
    messageLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin |
                                       ui::ViewAutoresizingFlexibleBottomMargin);
    messageLabel_->setHidden(true);
    root->addSubview(messageLabel_);

    playButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    playButton_->setFrame({(b.width() - kPlaySide) / 2, (b.height() - kPlaySide) / 2, kPlaySide, kPlaySide});
    playButton_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
    // Half the side as radius makes the square a disc: 72 wide, radius 36.
    playButton_->layer()->setCornerRadius(kPlaySide / 2);
    playButton_->layer()->setMasksToBounds(true);
    // A missing context and a missing image both end in the text symbol, so the button has
    // something to show either way.
    if (auto icon = context ? context->imageNamed("MediaPlayer/PlayIcon@2x.png") : nullptr)
        playButton_->setImage(icon, ui::ControlStateNormal);
    else
        playButton_->setTitle("\u25B6", ui::ControlStateNormal);
    playButton_->setAccessibilityLabel(context ? context->localizedStringWithName("ACCESSIBILITY_PLAY") : "Play");
    playButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                                     ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    playButton_->addTarget(self, &RecordingPlayerController::playButtonClickHandler, ui::ControlEventTouchUpInside);
    root->addSubview(playButton_);

    // Below the status bar, which the overlay window does not cover.
    const double top = ui::Application::sharedApplication().statusBarFrame().height() + kMargin;
    closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Under a status bar 20 points high the top is 20 + 6 = 26; with a height of 0 it is 6.
    closeButton_->setFrame({kMargin, top, kCloseSide, kCloseSide});
    if (auto cross = context ? context->imageNamed("Editor/CloseIcon@2x.png") : nullptr) {
        closeButton_->setImage(cross, ui::ControlStateNormal);
    } else {
        closeButton_->setTitle("X", ui::ControlStateNormal);
        closeButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    }
    // No string table of the host's own has a word for it.
    closeButton_->setAccessibilityLabel("Close");
    closeButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    closeButton_->addTarget(self, &RecordingPlayerController::closeButtonClickHandler, ui::ControlEventTouchUpInside);
    root->addSubview(closeButton_);

    root->addGestureRecognizer(ui::TapGestureRecognizer::initWithTarget(self, &RecordingPlayerController::tapHandler));
    fnd::NotificationCenter::defaultCenter().addObserver(self, &RecordingPlayerController::didEnterBackground,
                                                         ui::ApplicationDidEnterBackgroundNotification);

    // Tested only after the controls are built, so that the message can be shown and the close
    // button is there to leave by.
    if (!player_ || path_.empty()) {
        showFailure();
        return;
    }
    player_->setUrl(fnd::Url::fileURLWithPath(path_));
    player_->play();
    // The clip has not loaded yet, but wantsPlay_ starts out true, so isPlaying answers true and
    // the play button stays hidden during loading.
    refreshControls();
}

void RecordingPlayerController::close() {
    // Null before open has set it and after a first close, so a repeated call ends here.
    if (!window_) return;
    auto keep = shared_from_this();  // the window holds this screen; hiding it must not end us mid-call
    tearDown();
}

// Runs from the destructor too, where shared_from_this no longer works; hence the raw this for
// removeObserver. Each member is emptied before its old value is used, so a call that comes back
// in meanwhile finds nothing left to undo.
void RecordingPlayerController::tearDown() {
    fnd::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    if (auto p = std::exchange(player_, nullptr)) {
        // Cleared first, so that dispose cannot call back into a screen that is being taken down.
        p->setDelegate({});
        p->dispose();
        // Then `p` is the last hold: as it goes, the decoding queue finishes and joins.
        p->removeFromSuperview();
    }
    if (auto w = std::exchange(window_, nullptr)) w->hide();
    // Holds a value only after open, so the style is put back once and only if it was changed.
    if (auto style = std::exchange(savedStatusBarStyle_, std::nullopt))
        ui::Application::sharedApplication().setStatusBarStyle(*style);
    if (std::exchange(soundPaused_, false)) Hovrex::resumeAllSound();
}

void RecordingPlayerController::closeButtonClickHandler(ui::Button*) { close(); }

void RecordingPlayerController::playButtonClickHandler(ui::Button*) {
    // Asked again here, so that a click arriving once the clip plays does not pause it.
    if (!isPlaying()) togglePlay();
}

void RecordingPlayerController::tapHandler(ui::TapGestureRecognizer*) { togglePlay(); }

void RecordingPlayerController::didEnterBackground(const fnd::Notification&) {
    // Paused, not resumed on return: the user starts it again.
    if (isPlaying()) togglePlay();
}

bool RecordingPlayerController::isPlaying() const {
    if (!player_ || failed_) return false;
    // Until the clip is ready the user's wish is the answer: a first tap during loading turns it
    // from true to false and brings up the play button. After that the player's own state decides.
    return ready_ ? player_->state() == QMVVideoPlayerStatePlaying : wantsPlay_;
}

void RecordingPlayerController::togglePlay() {
    if (!player_ || failed_) return;
    if (isPlaying()) {
        // Kept besides the call to the player, because videoPlayerReadyToPlay reads it: a pause
        // during loading stops that method from starting the clip.
        wantsPlay_ = false;
        player_->pause();
    } else {
        // From the end, the player starts again from the beginning.
        wantsPlay_ = true;
        player_->play();
    }
    refreshControls();
}

void RecordingPlayerController::showFailure() {
    // Never set back: from here on togglePlay does nothing and the play button stays hidden.
    failed_ = true;
    if (messageLabel_) messageLabel_->setHidden(false);
    refreshControls();
}

void RecordingPlayerController::refreshControls() {
    // The delegate is set before the button is made, so a callback in between would find it null.
    if (playButton_) playButton_->setHidden(failed_ || isPlaying());
}

void RecordingPlayerController::videoPlayerReadyToPlay(QMVVideoPlayer*) {
    ready_ = true;
    // Started here rather than by the player's own pending play, so the play button never shows
    // for a frame in between.
    if (wantsPlay_ && player_) player_->play();
    refreshControls();
}

void RecordingPlayerController::videoPlayerLoadedFailWithError(QMVVideoPlayer*, const HXEError& error) {
    fnd::Log::write("host: cannot play " + path_ + ": " + error.message);
    showFailure();
}

// Stores nothing: refreshControls asks the player for its state again and the button follows the
// answer.
void RecordingPlayerController::videoPlayerFinishedPlay(QMVVideoPlayer*) { refreshControls(); }

void RecordingPlayerController::videoPlayerPlaybackStateChange(QMVVideoPlayer*) { refreshControls(); }

}  // namespace sdk
