/*
 * Builds the trimming screen around one recording and sets up and takes down what the class's
 * other code works with. A factory constructs the object, which pauses the host's sounds, then
 * copies the recording's trim into the old and new bounds and subscribes to two application
 * notifications. Loading the view creates the player first and the overlays above it; only then,
 * if there is a recording, are the clip, the thumbnails and a stored commentary brought in. The
 * background handlers share one flag, so that they restart only a clip they paused. The destructor
 * reverses the start and delivers results still pending.
 */
#include "editor/HXEVideoEditorViewController.h"

#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/Hovrex.h"
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Url.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/VideoGravity.h"
#include "platform/ui/Application.h"

#include <cmath>

namespace {
constexpr double kPlayButtonSide = 90;
bool usable(double v) { return std::isfinite(v); }
}  // namespace

HXEVideoEditorViewController::HXEVideoEditorViewController(std::shared_ptr<HXERecording> recording) {
    Hovrex::pauseAllSound();
    _recording = std::move(recording);
}

// shared_from_this() throws while no shared_ptr owns the object, so this must not be called from
// the constructor or the destructor.
std::weak_ptr<HXEVideoEditorViewController> HXEVideoEditorViewController::weakSelf() {
    return std::static_pointer_cast<HXEVideoEditorViewController>(shared_from_this());
}

// Both pairs of bounds start out equal. An untrimmed 20-second recording gives 0 to 20 in each;
// without a recording they are 0 to 0.
void HXEVideoEditorViewController::keepTrim() {
    double start = 0, end = 0;
    if (_recording) {
        if (_recording->hasTrim()) {
            start = _recording->trimStart();
            end = _recording->trimEnd();
        } else {
            end = _recording->duration();
        }
    }
    // A length that is not a number (or none at all) must not reach the timeline or the trim
    // test; the player's own duration stands in for it once the clip is ready.
    if (!usable(start) || start < 0) start = 0;
    // Also catches an empty or reversed trim: 8 to 5 becomes 8 to 8 and the flag goes up. Without
    // a recording the flag stays down, as no clip will ever supply a length.
    if (!usable(end) || end <= start) {
        trimEndUnknown_ = _recording != nullptr;
        end = start;
    }
    oldTrimStart_ = newTrimStart_ = start;
    oldTrimEnd_ = newTrimEnd_ = end;
}

void HXEVideoEditorViewController::registerNotifications(
    const std::shared_ptr<HXEVideoEditorViewController>& self) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(self, &HXEVideoEditorViewController::didEnterBackground,
                       ui::ApplicationDidEnterBackgroundNotification);
    center.addObserver(self, &HXEVideoEditorViewController::willEnterForeground,
                       ui::ApplicationWillEnterForegroundNotification);
}

std::shared_ptr<HXEVideoEditorViewController> HXEVideoEditorViewController::initWithRecording(
    std::shared_ptr<HXERecording> recording, OKHandler onOK, Handler onCancel) {
    auto self = std::make_shared<HXEVideoEditorViewController>(std::move(recording));
    self->keepTrim();
    self->_okHandler = std::move(onOK);
    self->_cancelHandler = std::move(onCancel);
    // Registration needs the owning pointer, which does not exist yet inside the constructor; that
    // is why each factory does it as its last step.
    registerNotifications(self);
    return self;
}

std::shared_ptr<HXEVideoEditorViewController> HXEVideoEditorViewController::initWithRecording(
    std::shared_ptr<HXERecording> recording, std::string title, std::shared_ptr<void> userData,
    Handler onBack, Handler onClose) {
    auto self = std::make_shared<HXEVideoEditorViewController>(std::move(recording));
    self->_title = std::move(title);
    self->_userData = std::move(userData);
    self->_backHandler = std::move(onBack);
    self->_closeHandler = std::move(onClose);
    self->keepTrim();
    registerNotifications(self);
    return self;
}

// Forwards with an empty back handler. The fifth argument selects the overload above, so this does
// not call itself.
std::shared_ptr<HXEVideoEditorViewController> HXEVideoEditorViewController::initWithRecording(
    std::shared_ptr<HXERecording> recording, std::string title, std::shared_ptr<void> userData,
    Handler onClose) {
    return initWithRecording(std::move(recording), std::move(title), std::move(userData), Handler{},
                             std::move(onClose));
}

HXEVideoEditorViewController::~HXEVideoEditorViewController() {
    // Removed by plain address, because no shared_ptr to the object can be had any more during
    // destruction.
    fnd::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    // A screen that goes before its dismissal has finished still reports, once.
    dispatchChangedEvent();
    dispatchCloseEvent();
    _okHandler = nullptr;
    _cancelHandler = nullptr;
    // The extraction stops between frames and its thread is joined: nothing of the screen's
    // outlives it.
    if (_getThumbThread) {
        // Cancel has to come first: join() alone would block here until the whole list of frames
        // had been read.
        _getThumbThread->cancel();
        _getThumbThread->join();
    }
    // A countdown would keep the tips panel for its remaining seconds; the screen's goes with it.
    if (_tipsPanel) _tipsPanel->cancelCountdown();
    stopCommentRecorders();
    // Balances the pause in the constructor. It follows stopCommentRecorders(), which may still
    // have to put the audio session's category back.
    Hovrex::resumeAllSound();
    _closeHandler = nullptr;
    _backHandler = nullptr;
}

void HXEVideoEditorViewController::viewDidLoad() {
    const auto& root = view();
    const ui::Rect frame = root->frame();
    const double W = frame.width(), H = frame.height();
    auto context = HXEContext::defaultContext();
    auto self = std::static_pointer_cast<HXEVideoEditorViewController>(shared_from_this());

    root->setBackgroundColor(ui::Color::blackColor());

    _player = QMVVideoPlayer::initWithFrame(root->bounds());
    if (_player) {
        _player->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        _player->setGravity(av::AVLayerVideoGravityResizeAspectFill);
        // Set before the URL is handed over below, so that reports about the loading clip already
        // have a receiver.
        _player->setDelegate(self);
        root->addSubview(_player);
    }

    // The recording block at the end uses _topBar without a test, so the bars must exist by then.
    buildBars();

    _playButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Centred: in a 480 by 320 view the origin is (195, 115). The four flexible margins set below
    // keep it centred when the view changes size.
    _playButton->setFrame({(W - kPlayButtonSide) * 0.5, (H - kPlayButtonSide) * 0.5, kPlayButtonSide,
                           kPlayButtonSide});
    _playButton->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.7));
    if (context) {
        _playButton->setImage(context->imageNamed("MediaPlayer/PlayIcon@2x.png"), ui::ControlStateNormal);
        _playButton->setImage(context->imageNamed("MediaPlayer/PauseIcon@2x.png"), ui::ControlStateSelected);
        _playButton->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_PLAY"));
    }
    _playButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                                     ui::ViewAutoresizingFlexibleTopMargin |
                                     ui::ViewAutoresizingFlexibleBottomMargin);
    _playButton->layer()->setCornerRadius(7);
    // Faded while playing, and then the one way for a screen-reader user to pause.
    _playButton->setAccessibilityReadWhenFaded(true);
    _playButton->layer()->setMasksToBounds(true);
    _playButton->addTarget(self, &HXEVideoEditorViewController::playButtonClickHander,
                           ui::ControlEventTouchUpInside);
    root->addSubview(_playButton);
    setPlayButtonPlaying(false);

    _indicatorView = ui::ActivityIndicatorView::initWithActivityIndicatorStyle(
        ui::ActivityIndicatorViewStyle::WhiteLarge);
    const ui::Size own = _indicatorView->sizeThatFits({0, 0});
    _indicatorView->setFrame({(W - own.width) * 0.5, (H - own.height) * 0.5, own.width, own.height});
    _indicatorView->setAutoresizingMask(
        ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
        ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    if (context) _indicatorView->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_LOADING"));
    root->addSubview(_indicatorView);

    root->addGestureRecognizer(
        ui::TapGestureRecognizer::initWithTarget(self, &HXEVideoEditorViewController::tapHandler));

    if (_recording) {
        if (_player) _player->setUrl(fnd::Url::fileURLWithPath(_recording->path()));
        _topBar->setDuration(_recording->duration());
        startThumbnailExtraction();
        // Comes last because it adds its own view to the root, which then lies above everything
        // built here.
        showExistingComment();
    }
}

void HXEVideoEditorViewController::viewWillAppear(bool /*animated*/) {
    auto& app = ui::Application::sharedApplication();
    // The state found on appearing is kept, so that viewWillDisappear() gives back what was there
    // and does not simply show the bar.
    _statusBarHidden = app.isStatusBarHidden();
    app.setStatusBarHidden(true, ui::StatusBarAnimation::Slide);
}

void HXEVideoEditorViewController::viewWillDisappear(bool /*animated*/) {
    ui::Application::sharedApplication().setStatusBarHidden(_statusBarHidden, ui::StatusBarAnimation::Slide);
}

void HXEVideoEditorViewController::didEnterBackground(const fnd::Notification&) {
    // A clip the user had already paused does not set the flag and so stays paused on return.
    if (_player && _player->state() == QMVVideoPlayerStatePlaying) {
        _player->pause();
        needResumePlay_ = true;
    }
}

void HXEVideoEditorViewController::willEnterForeground(const fnd::Notification&) {
    if (!needResumePlay_) return;
    if (_player) _player->play();
    // Cleared even without a player, so a second foreground notification cannot start a clip that
    // was paused in between.
    needResumePlay_ = false;
}
