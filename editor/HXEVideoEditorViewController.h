#pragma once
#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorTipsPanel.h"
#include "editor/HXE_VideoEditorViewProgressViewDelegate.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HXE_VideoPlayerProgressViewDelegate.h"
#include "host/HXECommentType.h"
#include "host/QMVVideoPlayerDelegate.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Url.h"
#include "platform/media/MediaTime.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace av {
class AudioPlayer;
}
namespace fnd {
class DispatchQueue;
class Thread;
}  // namespace fnd
class HXERecording;
class HXE_AudioRecorder;
class HXE_VideoRecorder;
class QMVVideoPlayer;

// The full-screen editor: the clip in the host's player, the top bar with the timeline, the tool
// bar, a play/pause button and a busy indicator. Keeps the trim being made until OK applies it,
// and reports OK or back exactly once to the callbacks its creator gave it. Lets the user record
// one voice or face commentary while the clip plays through its trim. Main thread only, except
// the thumbnail extraction (the screen's own thread) and the making of a commentary recorder (the
// serial queue "CommentQueue"); neither touches a view or the screen's fields.
//
// The code is split by concern: construction and lifecycle (HXEVideoEditorViewController.cpp),
// layout and control panel (...Layout.cpp), playback, trimming and results (...Playback.cpp),
// the commentary (...Commentary.cpp), thumbnails (...Thumbnails.cpp).
class HXEVideoEditorViewController : public ui::ViewController,
                                     public QMVVideoPlayerDelegate,
                                     public HXE_VideoEditorViewProgressViewDelegate,
                                     public HXE_VideoPlayerProgressViewDelegate,
                                     public ui::ActionSheetDelegate {
public:
    using OKHandler = std::function<void(bool edited)>;
    using Handler = std::function<void()>;
    using ImageArray = std::vector<std::shared_ptr<ui::Image>>;

    static constexpr int kThumbnailCount = 15;
    static constexpr double kThumbnailScale = 0.25;

    // --- initialisers ----------------------------------------------------------------------------
    static std::shared_ptr<HXEVideoEditorViewController> initWithRecording(
        std::shared_ptr<HXERecording> recording, OKHandler onOK, Handler onCancel);
    static std::shared_ptr<HXEVideoEditorViewController> initWithRecording(
        std::shared_ptr<HXERecording> recording, std::string title, std::shared_ptr<void> userData,
        Handler onBack, Handler onClose);
    static std::shared_ptr<HXEVideoEditorViewController> initWithRecording(
        std::shared_ptr<HXERecording> recording, std::string title, std::shared_ptr<void> userData,
        Handler onClose);

    // Teardown: pending events are delivered (confirm first), the thumbnail thread is cancelled
    // and the game's sounds resume.
    ~HXEVideoEditorViewController() override;

    // --- platform callbacks ----------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    ui::StatusBarAnimation preferredStatusBarUpdateAnimation() const override {
        return ui::StatusBarAnimation::Slide;
    }
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o, double duration) override;

    void didEnterBackground(const fnd::Notification& n);
    void willEnterForeground(const fnd::Notification& n);

    // --- control panel ---------------------------------------------------------------------------
    void tapHandler(ui::TapGestureRecognizer* recognizer);
    // Fades the bars and the play button in or out ("show", 0.3 s); while a commentary records
    // only the play button follows.
    void showControlPanel(bool show);

    // --- player reports --------------------------------------------------------------------------
    void videoPlayerReadyToPlay(QMVVideoPlayer* player) override;
    void videoPlayerTimeUpdate(QMVVideoPlayer* player) override;
    void videoPlayerFinishedPlay(QMVVideoPlayer* player) override;
    void videoPlayerPlaybackStateChange(QMVVideoPlayer* player) override;

    // --- timeline drags --------------------------------------------------------------------------
    void progressViewLeftTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewLeftTrimEndDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewRightTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewRightTrimEndDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewTrimBeginDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewTrimEndDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewThumbBeginDrag(HXE_VideoEditorViewProgressView* v) override;
    void progressViewThumbEndDrag(HXE_VideoEditorViewProgressView* v) override;
    // The host player's own bar: nothing in the editor sends these, and that bar carries no trim.
    void progressViewThumbBeginDrag(HXE_VideoPlayerProgressView*) override {}
    void progressViewThumbEndDrag(HXE_VideoPlayerProgressView*) override {}

    // --- buttons and results ---------------------------------------------------------------------
    void playButtonClickHander(ui::Button* sender);
    void okButtonClickHandler(ui::Button* sender);
    void backButtonClickHandler(ui::Button* sender);
    void dispatchChangedEvent();
    void dispatchCloseEvent();

    // --- commentary -------------------------------------------------------------------------------
    // The tool bar's buttons: device checks, then the headset and existing-commentary sheets.
    void audioCommentButtonClickHandler(ui::Button* sender);
    void videoCommentButtonClickHandler(ui::Button* sender);
    // The commentary view's close button: asks with sheet 102.
    void deleteCommentButtonClickHandler(ui::Button* sender);
    bool frontCameraAvailable() const;
    void checkHasHeadsetAndMicrophone();
    void checkExistsComment();
    // Sheets 100 (no headset), 101 (a commentary exists) and 102 (delete): index 0 goes on.
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet* sheet, int buttonIndex) override;
    void addComment();
    void addAudioComment();
    void addVideoComment();
    // Queue the recorder's making on "CommentQueue"; the prepare step follows on the main thread.
    void initAudioComment();
    void initVideoComment();
    // The commentary view, then the 3-second countdown ending in `completion`.
    void prepareStartRecordingAudioComment(Handler completion);
    void prepareStartRecordingVideoComment(Handler completion);
    void startRecordingAudioComment();
    void startRecordingVideoComment();
    // A new commentary view for type `type` (none for another type) in the lower right corner.
    void setupCommentViewWithType(HXECommentType type);
    void setupAudioPlayerWithURL(const fnd::Url& url);
    // The video commentary's player gets the recorded file.
    void setCommentViewPath();
    // Restarts the commentary from its beginning together with the clip (once per play-through).
    void playComment(double time);
    // The recording drops its commentary; the commentary view and the audio player go.
    void deleteComment();
    // Any thread: the failure alert, then enableView, on the main thread while the screen exists.
    void popupAddCommentFailAlert();
    static void popupAddCommentFailAlert(std::weak_ptr<HXEVideoEditorViewController> screen);
    // Touches on again and the tips panel away.
    void enableView();
    // The host's share page with the title initialisers' title, user data and close callback.
    void openShareView();

    // --- thumbnails ------------------------------------------------------------------------------
    // Cancels a running extraction and starts a new one for the recording's clip.
    void startThumbnailExtraction();
    // On the main thread: hands the list to the top bar.
    void setThumbnailImages(const ImageArray& images);
    // The 15 times: k * trunc(value / 15.0) over the duration's timescale. A duration that is not
    // positive gives 15 times at 0.
    static std::vector<av::MediaTime> thumbnailTimes(av::MediaTime duration);
    // Reads and quarter-scales the frames at thumbnailTimes of the file. Stops early (returning
    // what it has) as soon as `cancelled` says so. Any thread.
    static ImageArray getThumbnails(const std::string& path,
                                    const std::function<bool()>& cancelled = {});

    // --- layout rules (points) -------------------------------------------------------------------
    static ui::Rect toolBarFrame(ui::InterfaceOrientation o, double W, double H, double topBarBottom);
    // Where a commentary view of `size` goes for the bars' state, by the control-panel rule.
    ui::Rect commentViewFrame(ui::Size size, bool barsVisible);

    // --- fields, as properties -------------------------------------------------------------------
    bool initialized() const { return initialized_; }
    void setInitialized(bool v) { initialized_ = v; }
    bool needResumePlay() const { return needResumePlay_; }
    void setNeedResumePlay(bool v) { needResumePlay_ = v; }
    bool hasEditVideo() const { return hasEditVideo_; }
    void setHasEditVideo(bool v) { hasEditVideo_ = v; }
    bool needDispatchCloseEvent() const { return needDispatchCloseEvent_; }
    void setNeedDispatchCloseEvent(bool v) { needDispatchCloseEvent_ = v; }
    bool needDispatchOKEvent() const { return needDispatchOKEvent_; }
    void setNeedDispatchOKEvent(bool v) { needDispatchOKEvent_ = v; }
    std::shared_ptr<HXE_AudioRecorder> audioCommentRecorder() const { return audioCommentRecorder_; }
    void setAudioCommentRecorder(std::shared_ptr<HXE_AudioRecorder> r) { audioCommentRecorder_ = std::move(r); }
    std::shared_ptr<HXE_VideoRecorder> videoCommentRecorder() const { return videoCommentRecorder_; }
    void setVideoCommentRecorder(std::shared_ptr<HXE_VideoRecorder> r) { videoCommentRecorder_ = std::move(r); }
    double oldTrimStart() const { return oldTrimStart_; }
    void setOldTrimStart(double v) { oldTrimStart_ = v; }
    double oldTrimEnd() const { return oldTrimEnd_; }
    void setOldTrimEnd(double v) { oldTrimEnd_ = v; }
    double newTrimStart() const { return newTrimStart_; }
    void setNewTrimStart(double v) { newTrimStart_ = v; }
    double newTrimEnd() const { return newTrimEnd_; }
    void setNewTrimEnd(double v) { newTrimEnd_ = v; }

    // --- parts, for the host's scripts and the tests ---------------------------------------------
    const std::shared_ptr<QMVVideoPlayer>& player() const { return _player; }
    const std::shared_ptr<HXE_VideoEditorViewTopbar>& topBar() const { return _topBar; }
    const std::shared_ptr<HXE_VideoEditorViewToolbar>& toolBar() const { return _toolBar; }
    const std::shared_ptr<ui::Button>& playButton() const { return _playButton; }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorView() const { return _indicatorView; }
    const std::shared_ptr<av::AudioPlayer>& audioPlayer() const { return _audioPlayer; }
    const std::shared_ptr<HXE_VideoEditorTipsPanel>& tipsPanel() const { return _tipsPanel; }
    const std::shared_ptr<HXE_VideoEditorCommentView>& commentView() const { return _commentView; }
    const std::optional<std::string>& savedAudioSessionCategory() const { return _audioSessionCategory; }
    const std::shared_ptr<fnd::DispatchQueue>& commentQueue() const { return _commentQueue; }
    HXECommentType willAddCommentType() const { return _willAddCommentType; }
    const std::shared_ptr<HXERecording>& recording() const { return _recording; }
    const std::shared_ptr<fnd::Thread>& thumbnailThread() const { return _getThumbThread; }
    // The share page's title (the title initialisers' only).
    const std::string& shareTitle() const { return _title; }
    bool controlPanelHidden() const { return _controlPanelHidden; }
    bool finishedPlay() const { return _finishedPlay; }
    bool commentPlayed() const { return _commentPlayed; }
    bool hasRecordComment() const { return _hasRecordComment; }

    // Use the initialisers; public for make_shared.
    HXEVideoEditorViewController(std::shared_ptr<HXERecording> recording);

private:
    // The play button shows and tells (to a screen reader) whether the clip plays.
    void setPlayButtonPlaying(bool playing);
    std::weak_ptr<HXEVideoEditorViewController> weakSelf();
    // Common initialisation steps: the game's sounds, the trim bookkeeping, the notifications.
    void keepTrim();
    static void registerNotifications(const std::shared_ptr<HXEVideoEditorViewController>& self);
    void buildBars();
    // The player's duration when it is a usable divisor (positive and finite), else 0.
    double playerDuration() const;
    // seconds / the player's duration, or none when either is not a usable number.
    std::optional<double> fractionOf(double seconds) const;
    void seekPlayer(double seconds);
    void pauseComment();
    // The commentary that the recording holds when the screen opens.
    void showExistingComment();
    // addAudioComment's and addVideoComment's common steps: the recording's new commentary,
    // touches off, the clip at the trim start, the tips panel, the queue.
    void beginComment(HXECommentType type, const char* fileName, const char* loadingKey);
    // The recorder made on the queue arrives (none when it could not be made).
    void audioCommentRecorderMade(std::shared_ptr<HXE_AudioRecorder> recorder);
    void videoCommentRecorderMade(std::shared_ptr<HXE_VideoRecorder> recorder);
    // At the trim end: the recorder stops, touches on, the saved audio category back.
    void endCommentRecording();
    void restoreAudioSessionCategory();
    // Teardown while a commentary records or its camera runs: file closed, camera released.
    void stopCommentRecorders();
    // The recorder stopped and left no file (no picture, no sound): the commentary goes and
    // the failure alert shows.
    void commentRecordingLeftNothing();
    void showSheet(std::int64_t tag, const char* titleKey, const char* destructiveKey);
    void dismissWith(void (HXEVideoEditorViewController::*dispatch)());

    std::shared_ptr<QMVVideoPlayer> _player;
    std::shared_ptr<HXE_VideoEditorViewTopbar> _topBar;
    std::shared_ptr<HXE_VideoEditorViewToolbar> _toolBar;
    std::shared_ptr<ui::Button> _playButton;
    std::shared_ptr<ui::ActivityIndicatorView> _indicatorView;
    std::shared_ptr<HXE_VideoEditorTipsPanel> _tipsPanel;
    std::shared_ptr<HXE_VideoEditorCommentView> _commentView;
    bool _statusBarHidden = false;
    bool _controlPanelHidden = false;
    bool _finishedPlay = false;
    bool _hasRecordComment = false;
    std::string _title;
    std::shared_ptr<void> _userData;
    std::shared_ptr<av::AudioPlayer> _audioPlayer;
    std::optional<std::string> _audioSessionCategory;
    std::shared_ptr<fnd::DispatchQueue> _commentQueue;
    std::shared_ptr<HXERecording> _recording;
    HXECommentType _willAddCommentType = HXECommentTypeNone;
    bool _commentPlayed = false;
    Handler _closeHandler;
    Handler _backHandler;
    std::shared_ptr<fnd::Thread> _getThumbThread;
    OKHandler _okHandler;
    Handler _cancelHandler;
    bool initialized_ = false;
    bool needResumePlay_ = false;
    bool hasEditVideo_ = false;
    bool needDispatchCloseEvent_ = false;
    bool needDispatchOKEvent_ = false;
    std::shared_ptr<HXE_AudioRecorder> audioCommentRecorder_;
    std::shared_ptr<HXE_VideoRecorder> videoCommentRecorder_;
    double oldTrimStart_ = 0, oldTrimEnd_ = 0;
    double newTrimStart_ = 0, newTrimEnd_ = 0;
    // The recording gave no usable length: the trim end is taken from the player when it is ready.
    bool trimEndUnknown_ = false;
    // OK or back has begun the dismissal; further presses are ignored so one result goes out.
    bool closing_ = false;
    // The video recorder's camera runs (from the prepare step to the end of the recording).
    bool cameraCapturing_ = false;
    // OK or back pressed while the screen was still being presented: dismissed once it has
    // appeared.
    void (HXEVideoEditorViewController::*pendingDismissal_)() = nullptr;
};
