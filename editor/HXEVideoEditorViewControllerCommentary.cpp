// The commentary: the tool bar's two buttons, the device checks and sheets, the recorder made on
// the commentary queue, the countdown, the recording through the trim, the commentary view, its
// playback and its deletion.
#include "editor/HXEVideoEditorViewController.h"

#include "host/DGKDevice.h"
#include "host/DGKMedia.h"
#include "host/HXEAudioPlayerAdditions.h"
#include "host/HXEContext.h"
#include "host/HXEHovrexSocialProxy.h"
#include "host/HXERecording.h"
#include "host/HXE_AudioRecorder.h"
#include "host/HXE_VideoRecorder.h"
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/AlertView.h"

#include <utility>

namespace {

// One delegate method answers for the three sheets and tells them apart by these tags alone, so
// the values must stay distinct.
constexpr std::int64_t kSheetNoHeadset = 100;
constexpr std::int64_t kSheetCommentExists = 101;
constexpr std::int64_t kSheetDeleteComment = 102;
constexpr std::int64_t kCountdownSeconds = 3;
constexpr double kCommentViewSide = 90;

std::string text(const char* key) {
    auto context = HXEContext::defaultContext();
    // Without a context the text is empty; callers still get a string and show their alert or
    // sheet.
    return context ? context->localizedStringWithName(key) : std::string();
}

void showAlert(const char* messageKey) {
    ui::AlertView::initWithTitle(text("TEXT_ALERT_TITLE"), text(messageKey), {}, text("BUTTON_KNOWN"))->show();
}

// Makes a recorder on `queue` and hands it, or none, to `use` on the main thread while the
// screen exists. When none came, the failure alert is queued first, so it comes before `use`.
// The worker holds neither the screen nor, once it has posted, the recorder: both are only
// ever released on the main thread.
template <class Recorder, class Make>
void makeRecorderOn(fnd::DispatchQueue& queue, std::weak_ptr<HXEVideoEditorViewController> weak, Make make,
                    void (HXEVideoEditorViewController::*use)(std::shared_ptr<Recorder>)) {
    queue.async([weak, make = std::move(make), use] {
        std::shared_ptr<Recorder> recorder = make();
        if (!recorder) HXEVideoEditorViewController::popupAddCommentFailAlert(weak);
        // The inner lambda is mutable so that the recorder can be moved out of its capture. In a
        // const lambda std::move would quietly copy, and the closure would keep a second
        // reference.
        fnd::DispatchQueue::main().async([weak, use, recorder = std::move(recorder)]() mutable {
            if (auto self = weak.lock()) ((*self).*use)(std::move(recorder));
        });
    });
}

}  // namespace

// --- starting ----------------------------------------------------------------------------------

void HXEVideoEditorViewController::audioCommentButtonClickHandler(ui::Button*) {
    // Refused before the wanted type or the audio session is touched, so a press without a
    // microphone changes nothing.
    if (!DGKMedia::hasMicrophone()) {
        showAlert("TEXT_MSG_NO_INPUT_DEVICE");
        return;
    }
    // Up to two sheets may come between this press and addComment(), which reads the type from
    // here to choose the kind of recorder.
    _willAddCommentType = HXECommentTypeAudio;
    checkHasHeadsetAndMicrophone();
}

void HXEVideoEditorViewController::videoCommentButtonClickHandler(ui::Button*) {
    if (!frontCameraAvailable()) {
        showAlert("TEXT_MSG_NO_FRONT_CAMERA");
        return;
    }
    _willAddCommentType = HXECommentTypeVideo;
    checkHasHeadsetAndMicrophone();
}

bool HXEVideoEditorViewController::frontCameraAvailable() const { return DGKDevice::profile().frontCamera; }

void HXEVideoEditorViewController::checkHasHeadsetAndMicrophone() {
    auto& session = av::AudioSession::sharedInstance();
    // Saved only when we switch: a session already in play-and-record (a cancelled attempt) keeps
    // the category saved before it, which the next recording's end restores.
    if (session.category() != av::AVAudioSessionCategoryPlayAndRecord) {
        _audioSessionCategory = session.category();
        session.setCategory(std::string(av::AVAudioSessionCategoryPlayAndRecord));
    }
    session.setActive(true);
    // Either of the two routes counts as a headset and skips the question. Otherwise the path goes
    // on only from the sheet's button 0, in actionSheetDidDismissWithButtonIndex().
    if (DGKMedia::hasAudioRouteWithType("AudioRouteHeadphonesAndMicrophone") ||
        DGKMedia::hasAudioRouteWithType("AudioRouteHeadsetInOut")) {
        checkExistsComment();
        return;
    }
    showSheet(kSheetNoHeadset, "TEXT_MSG_USE_HEADSET_WITH_MICROPHONE", "BUTOTN_RECORD_ANYWAY");
}

void HXEVideoEditorViewController::checkExistsComment() {
    const std::string path = _recording ? _recording->commentPath() : std::string();
    // A path alone is not enough to ask about deletion. If the recording names a file that is not
    // there, the attempt goes straight on and beginComment() sets a new path.
    if (!path.empty() && fnd::FileManager::defaultManager().fileExistsAtPath(path)) {
        showSheet(kSheetCommentExists, "TEXT_MSG_DELETE_PREV_COMMENT", "BUTOTN_DELETE");
        return;
    }
    addComment();
}

void HXEVideoEditorViewController::showSheet(std::int64_t tag, const char* titleKey, const char* destructiveKey) {
    // The delegate is passed as a weak pointer, so an open sheet does not keep the screen alive.
    auto sheet = ui::ActionSheet::initWithTitle(text(titleKey), weakSelf(), text("BUTTON_CANEL"), text(destructiveKey));
    sheet->setTag(tag);
    sheet->showInView(view().get());
}

void HXEVideoEditorViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet* sheet, int buttonIndex) {
    // Another index means the user declined: the recording and its commentary stay as they are,
    // though checkHasHeadsetAndMicrophone() may already have switched the audio category.
    if (!sheet || buttonIndex != 0) return;
    switch (sheet->tag()) {
    case kSheetNoHeadset:
        // The sheets can follow one another: without a headset and with an earlier commentary,
        // sheet 100 leads to 101, and only its button 0 reaches addComment().
        checkExistsComment();
        break;
    case kSheetCommentExists:
        // The old commentary must go before addComment(), which registers the new one; in the
        // other order the removal would hit the new entry.
        if (_recording) _recording->removeComment();
        addComment();
        break;
    case kSheetDeleteComment:
        // The two cases above get this mark through addComment(); a deletion has to set it itself.
        hasEditVideo_ = true;
        deleteComment();
        break;
    default:
        break;
    }
}

void HXEVideoEditorViewController::addComment() {
    hasEditVideo_ = true;
    if (_willAddCommentType == HXECommentTypeVideo)
        addVideoComment();
    else if (_willAddCommentType == HXECommentTypeAudio)
        addAudioComment();
}

void HXEVideoEditorViewController::addAudioComment() {
    beginComment(HXECommentTypeAudio, "comment.caf", "TEXT_INIT_AUDIO");
    initAudioComment();
}

void HXEVideoEditorViewController::addVideoComment() {
    beginComment(HXECommentTypeVideo, "comment.mp4", "TEXT_INIT_VIDEO");
    initVideoComment();
}

// Brings the screen into the state both kinds of recording start from. It must run before
// initAudioComment() or initVideoComment(), which read the path set here and use the queue without
// testing it.
void HXEVideoEditorViewController::beginComment(HXECommentType type, const char* fileName, const char* loadingKey) {
    // An earlier commentary still playing along must not sound into the new recording; the
    // recording may already have dropped it (sheet 101), so it is stopped here, not by type.
    if (_audioPlayer) _audioPlayer->pause();
    if (_commentView && _commentView->player()) _commentView->player()->pause();
    if (_recording) _recording->setComment(type, fnd::temporaryDirectory() + fileName);
    const auto& root = view();
    // Touches stay off through the countdown and the recording. Each way out has to turn them on
    // again, or the screen stops responding: enableView(), a failed audio start and
    // endCommentRecording() do so.
    root->setUserInteractionEnabled(false);

    if (_player) _player->pause();
    // startValue() is a fraction of the clip: with a duration of 40 seconds and a value of 0.25
    // the clip is put at second 10. A duration that is not usable counts as 0, which puts it at
    // the beginning.
    const double p0 = playerDuration() * (_topBar ? _topBar->editProgressView()->startValue() : 0);
    seekPlayer(p0);
    if (_topBar) _topBar->setPlayTime(p0);

    if (!_tipsPanel) _tipsPanel = HXE_VideoEditorTipsPanel::initWithFrame({});
    _tipsPanel->showInView(root);
    _tipsPanel->setLoadingText(text(loadingKey));
    _tipsPanel->setUserInteractionEnabled(false);

    // Created once and kept, so that recorders asked for in later attempts are made one after
    // another on the same serial queue.
    if (!_commentQueue) _commentQueue = fnd::DispatchQueue::create("CommentQueue");
}

// The recording's path is read here, on the main thread, and the result is stored there too: the
// queue only runs the host's factory.
void HXEVideoEditorViewController::initAudioComment() {
    const std::string path = _recording ? _recording->commentPath() : std::string();
    makeRecorderOn<HXE_AudioRecorder>(
        *_commentQueue, weakSelf(), [path] { return HXE_AudioRecorder::initWithPath(path); },
        &HXEVideoEditorViewController::audioCommentRecorderMade);
}

void HXEVideoEditorViewController::initVideoComment() {
    const std::string path = _recording ? _recording->commentPath() : std::string();
    makeRecorderOn<HXE_VideoRecorder>(
        *_commentQueue, weakSelf(), [path] { return HXE_VideoRecorder::initWithPath(path); },
        &HXEVideoEditorViewController::videoCommentRecorderMade);
}

void HXEVideoEditorViewController::audioCommentRecorderMade(std::shared_ptr<HXE_AudioRecorder> recorder) {
    audioCommentRecorder_ = std::move(recorder);
    if (!audioCommentRecorder_ && _recording) _recording->removeComment();
    auto weak = weakSelf();
    // The panel belongs to the screen and holds this callback during the countdown. A strong
    // pointer in it would form a cycle and keep the screen alive.
    prepareStartRecordingAudioComment([weak] {
        if (auto self = weak.lock()) self->startRecordingAudioComment();
    });
}

void HXEVideoEditorViewController::videoCommentRecorderMade(std::shared_ptr<HXE_VideoRecorder> recorder) {
    videoCommentRecorder_ = std::move(recorder);
    // The orientation as it is now, not as it was when the recorder was asked for.
    if (videoCommentRecorder_)
        videoCommentRecorder_->setInterfaceOrientation(interfaceOrientation());
    else if (_recording)
        _recording->removeComment();
    auto weak = weakSelf();
    prepareStartRecordingVideoComment([weak] {
        if (auto self = weak.lock()) self->startRecordingVideoComment();
    });
}

// Serves the video path too, since the kind of view comes from the recording's type. The recorder
// has to be stored beforehand, because the new commentary view is given it. Touches remain off
// until the completion has run and the recording ends.
void HXEVideoEditorViewController::prepareStartRecordingAudioComment(Handler completion) {
    setupCommentViewWithType(_recording ? _recording->commentType() : HXECommentTypeNone);
    if (_tipsPanel) _tipsPanel->hideInSecond(kCountdownSeconds, text("TEXT_RECORD_READY_IN"), std::move(completion));
}

void HXEVideoEditorViewController::prepareStartRecordingVideoComment(Handler completion) {
    if (videoCommentRecorder_) {
        videoCommentRecorder_->startCapture();
        // Noted apart from _hasRecordComment because the camera already runs during the countdown,
        // when nothing is being recorded yet. Teardown relies on it to release the camera.
        cameraCapturing_ = true;
    }
    prepareStartRecordingAudioComment(std::move(completion));
}

void HXEVideoEditorViewController::startRecordingAudioComment() {
    // The recorder starts before the clip, and the clip plays only if that worked, so the voice
    // does not miss the opening of the trim.
    if (audioCommentRecorder_ && audioCommentRecorder_->start()) {
        if (_commentView) _commentView->setRecording(true);
        _hasRecordComment = true;
        if (_player) _player->play();
        return;
    }
    showAlert("TEXT_MSG_ADD_COMMENT_FAIL");
    if (_recording) _recording->removeComment();
    if (_commentView) {
        _commentView->setRecording(false);
        _commentView->removeFromSuperview();
    }
    // No recording has begun, so endCommentRecording() will not come to turn the touches on again.
    view()->setUserInteractionEnabled(true);
}

void HXEVideoEditorViewController::startRecordingVideoComment() {
    if (_commentView) _commentView->setRecording(true);
    _hasRecordComment = true;
    if (_player) _player->play();
    // No result is checked here; a camera that delivered nothing is noticed only in
    // endCommentRecording(), by the missing file.
    if (videoCommentRecorder_) videoCommentRecorder_->record();
}

// --- ending ------------------------------------------------------------------------------------

void HXEVideoEditorViewController::endCommentRecording() {
    const HXECommentType type = _recording ? _recording->commentType() : HXECommentTypeNone;
    if (type == HXECommentTypeVideo && videoCommentRecorder_) {
        auto weak = weakSelf();
        // The path is copied now so that the callback can tell whether the recording still holds
        // the same commentary once the file is closed.
        const std::string path = _recording->commentPath();
        videoCommentRecorder_->stop([weak, path] {
            auto self = weak.lock();
            if (!self) return;
            // A camera that gave no picture leaves no file: nothing is stored, and it is said.
            if (self->_recording && self->_recording->commentType() == HXECommentTypeVideo &&
                self->_recording->commentPath() == path && !fnd::FileManager::defaultManager().fileExistsAtPath(path))
                self->commentRecordingLeftNothing();
            else
                self->setCommentViewPath();
        });
        // The file is told to close before the camera goes. Clearing the flag keeps
        // stopCommentRecorders() from stopping the capture a second time.
        videoCommentRecorder_->stopCapture();
        cameraCapturing_ = false;
    } else if (type == HXECommentTypeAudio) {
        if (audioCommentRecorder_) audioCommentRecorder_->stop();
        if (fnd::FileManager::defaultManager().fileExistsAtPath(_recording->commentPath())) {
            setupAudioPlayerWithURL(fnd::Url::fileURLWithPath(_recording->commentPath()));
        } else {
            // A microphone that heard nothing leaves no file.
            view()->setUserInteractionEnabled(true);
            _hasRecordComment = false;
            restoreAudioSessionCategory();
            commentRecordingLeftNothing();
            // Returns early because commentRecordingLeftNothing() has already switched the view
            // out of its recording state and taken it away.
            return;
        }
    }
    if (_commentView) _commentView->setRecording(false);
    view()->setUserInteractionEnabled(true);
    _hasRecordComment = false;
    restoreAudioSessionCategory();
}

// Shared by both kinds. The view leaves the screen, but _commentView still points to it until
// setupCommentViewWithType() or deleteComment() replaces or drops it.
void HXEVideoEditorViewController::commentRecordingLeftNothing() {
    if (_recording) _recording->removeComment();
    if (_commentView) {
        _commentView->setRecording(false);
        _commentView->removeFromSuperview();
    }
    showAlert("TEXT_MSG_ADD_COMMENT_FAIL");
}

void HXEVideoEditorViewController::restoreAudioSessionCategory() {
    if (!_audioSessionCategory) return;
    av::AudioSession::sharedInstance().setCategory(*_audioSessionCategory);
    // Emptied so that a second call does nothing; a later switch to play-and-record saves the
    // category afresh.
    _audioSessionCategory.reset();
}

void HXEVideoEditorViewController::stopCommentRecorders() {
    if (_hasRecordComment) {
        if (audioCommentRecorder_) audioCommentRecorder_->stop();
        // The callback is empty because this runs from the destructor, when there is no screen
        // left to receive the file.
        if (videoCommentRecorder_) videoCommentRecorder_->stop({});
        _hasRecordComment = false;
        // The recording ends here, so the category goes back as at any other end.
        restoreAudioSessionCategory();
    }
    // Outside the block above on purpose: during the countdown _hasRecordComment is still false
    // while the camera already runs, and then this is the only step that applies.
    if (cameraCapturing_ && videoCommentRecorder_) videoCommentRecorder_->stopCapture();
    cameraCapturing_ = false;
}

// --- showing and playing -----------------------------------------------------------------------

void HXEVideoEditorViewController::showExistingComment() {
    const HXECommentType type = _recording->commentType();
    if (type != HXECommentTypeVideo && type != HXECommentTypeAudio) return;
    const fnd::Url file = fnd::Url::fileURLWithPath(_recording->commentPath());
    // Must precede the URL: the video commentary's player is reached through the view made here.
    setupCommentViewWithType(type);
    if (_commentView) _commentView->setRecording(false);
    if (type == HXECommentTypeVideo) {
        if (_commentView && _commentView->player()) _commentView->player()->setUrl(file);
    } else {
        setupAudioPlayerWithURL(file);
    }
}

void HXEVideoEditorViewController::setupCommentViewWithType(HXECommentType type) {
    if (_commentView) {
        // The old view's player is disposed of before its view goes, as another holder of the view
        // could otherwise keep it running.
        if (const auto& player = _commentView->player()) player->dispose();
        _commentView->removeFromSuperview();
    }
    const ui::Rect frame = commentViewFrame({kCommentViewSide, kCommentViewSide}, !_controlPanelHidden);
    if (type == HXECommentTypeVideo) {
        _commentView = HXE_VideoEditorCommentView::initVideoCommentWithFrame(frame, videoCommentRecorder_);
    } else if (type == HXECommentTypeAudio) {
        _commentView = HXE_VideoEditorCommentView::initAudioCommentWithFrame(frame, audioCommentRecorder_);
    } else {
        // Dropping the pointer matters: the old view has left the screen, and later code takes a
        // non-null _commentView as one to work with.
        _commentView.reset();
        return;
    }
    _commentView->setInterfaceOrientation(interfaceOrientation());
    _commentView->closeButton()->addTarget(weakSelf().lock(), &HXEVideoEditorViewController::deleteCommentButtonClickHandler,
                                           ui::ControlEventTouchUpInside);
    view()->addSubview(_commentView);
}

void HXEVideoEditorViewController::setupAudioPlayerWithURL(const fnd::Url& url) {
    // A comparison result of 0, meaning exactly 7.0, takes the second branch. Either call may
    // yield no player, which is why uses of _audioPlayer test it first.
    if (DGKDevice::versionCompare("7.0") < 0)
        _audioPlayer = HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(url);
    else
        _audioPlayer = HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(url, std::string(), nullptr);
    if (_audioPlayer) _audioPlayer->prepareToPlay();
}

void HXEVideoEditorViewController::setCommentViewPath() {
    // The commentary may have been deleted while the recorder was closing its file.
    if (!_commentView || !_commentView->player() || !_recording ||
        _recording->commentType() != HXECommentTypeVideo)
        return;
    _commentView->player()->setUrl(fnd::Url::fileURLWithPath(_recording->commentPath()));
}

void HXEVideoEditorViewController::playComment(double) {
    // The flag lets one call through and turns the following ones away; without it each call would
    // throw the commentary back to its beginning. The time passed in is not used.
    if (_commentPlayed || !_recording) return;
    switch (_recording->commentType()) {
    case HXECommentTypeVideo:
        if (_commentView && _commentView->player()) {
            std::weak_ptr<HXE_VideoEditorCommentView> weakView = _commentView;
            // Playback starts in the seek's callback, so it does not begin at the old position.
            // The weak pointer lets the view go if the commentary is deleted before the seek ends.
            _commentView->player()->seek(0, [weakView](bool) {
                if (auto view = weakView.lock())
                    if (const auto& player = view->player()) player->play();
            });
        }
        // Set even when there was no player to start, so a missing one is not tried again on each
        // call.
        _commentPlayed = true;
        break;
    case HXECommentTypeAudio:
        // The clip drops to half volume under a voice commentary; the video case leaves the volume
        // alone.
        if (_player) _player->setVolume(0.5f);
        if (_audioPlayer) {
            _audioPlayer->setCurrentTime(0);
            HXEAudioPlayerAdditions::HXE_play(_audioPlayer);
        }
        _commentPlayed = true;
        break;
    default:
        break;
    }
}

// --- removing, failure, sharing ----------------------------------------------------------------

void HXEVideoEditorViewController::deleteCommentButtonClickHandler(ui::Button*) {
    showSheet(kSheetDeleteComment, "TEXT_MSG_DELETE_COMMENT", "BUTOTN_DELETE");
}

void HXEVideoEditorViewController::deleteComment() {
    if (_recording) _recording->removeComment();
    if (_commentView) {
        if (const auto& player = _commentView->player()) player->dispose();
        _commentView->removeFromSuperview();
        _commentView.reset();
    }
    // Paused before it is released, because audioPlayer() hands out shared pointers and another
    // holder could keep it sounding.
    if (_audioPlayer) _audioPlayer->pause();
    _audioPlayer.reset();
}

// For callers that have the screen. The worker in makeRecorderOn() holds only a weak pointer and
// uses the static form.
void HXEVideoEditorViewController::popupAddCommentFailAlert() { popupAddCommentFailAlert(weakSelf()); }

void HXEVideoEditorViewController::popupAddCommentFailAlert(std::weak_ptr<HXEVideoEditorViewController> screen) {
    // Nothing once the screen has gone: the editor's failure is no news to the game behind it.
    fnd::DispatchQueue::main().async([screen = std::move(screen)] {
        // Locked inside the main-queue block and not before posting, so this temporary strong
        // pointer is taken and released on the main thread.
        auto self = screen.lock();
        if (!self) return;
        showAlert("TEXT_MSG_ADD_COMMENT_FAIL");
        self->enableView();
    });
}

// Lifts the two things beginComment() put in the way. Both are tested first, so a call with no
// view loaded and no panel made does nothing.
void HXEVideoEditorViewController::enableView() {
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);
    if (_tipsPanel) _tipsPanel->hide();
}

void HXEVideoEditorViewController::openShareView() {
    auto proxy = HXEHovrexSocialProxy::shareInstance();
    // When the proxy is absent or reports that it cannot be used, the press has no effect and no
    // message is shown.
    if (proxy && proxy->isAvaliable()) proxy->openByTitle(_title, _userData, 0, _closeHandler);
}
