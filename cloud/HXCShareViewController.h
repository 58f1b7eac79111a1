#pragma once
#include "cloud/HXProgressButton.h"
#include "platform/foundation/Notification.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HXERecording;
class HXEUploadInfo;
namespace ui {
class Image;
}

// What the landscape and the portrait share screens have in common: resolving the recording,
// the size and thumbnail texts, the avatar, upload by state, progress and completion, the
// queued share, the social component and the thumbnail tap. The two layouts derive from it and
// fill in the few steps where they differ. Main thread only; the host's confirmModify callback
// is the one thing that may arrive elsewhere, and it only reads the file system before handing
// its text to the main queue.
class HXCShareViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    // The share-without-upload alert.
    static constexpr std::int64_t kShareWithoutUploadAlertTag = 100;
    // The social component's pages the screens open.
    static constexpr std::int64_t kSocialPageProfile = 1;
    static constexpr std::int64_t kSocialPageVideos = 2;

    ~HXCShareViewController() override;

    const std::shared_ptr<HXERecording>& recording() const { return _recording; }
    void setRecording(std::shared_ptr<HXERecording> r) { _recording = std::move(r); }
    const std::optional<std::string>& videoTitle() const { return _videoTitle; }
    void setVideoTitle(std::optional<std::string> t) { _videoTitle = std::move(t); }
    bool isSocialAvailable() const { return _isSocialAvailable; }
    bool needShare() const { return _needShare; }
    void setNeedShare(bool b) { _needShare = b; }

    const std::shared_ptr<ui::Button>& videoThumbView() const { return _videoThumbView; }
    const std::shared_ptr<ui::TextView>& textView() const { return _textView; }
    const std::shared_ptr<HXProgressButton>& uploadButton() const { return _uploadButton; }
    // None when there is no share facility.
    const std::shared_ptr<ui::Button>& shareButton() const { return _shareButton; }

    // Resolves the screen's recording: the given one, else the host core's current one.
    virtual void dealCurrentRecording(std::shared_ptr<HXERecording> recording);
    void viewWillAppear(bool animated) override;
    // Each layout is built for the orientation the window opened in (the container picks it),
    // and the orientation stays fixed while the window is open: turning the device waits for
    // the window to close.
    bool shouldAutorotate() const override { return false; }
    // Duration, file size (asked of the host, answered on any thread) and the cropped thumbnail.
    virtual void updateData();
    void updateAvatar();

    void uploadButtonClickHandler(ui::Button* sender);
    void upload();
    void prepareUploadFileHandler(const fnd::Notification& notification);
    void uploadStateChangeHandler(const fnd::Notification& notification);
    void refreshShareButtonState();
    void shareButtonClickHandlder(ui::Button* sender);
    void openSocial();
    void userProfileButtonClick(ui::Button* sender);
    void thumbViewClickHandler(ui::Button* sender);

    // The detail text for a file of `size` bytes: "(S B)", "(S KB)", "(S M)" or "(S G)" with
    // truncating division; none for a negative size (an unreadable size attribute).
    static std::optional<std::string> fileSizeText(std::int64_t size);
    // The largest centred rectangle of an image of `image` points with the aspect of `box`;
    // none when either has no area.
    static std::optional<ui::Rect> thumbnailCropRect(ui::Size image, ui::Size box);

protected:
    HXCShareViewController() = default;

    // Registers both upload handlers on this screen; `uploadInfo` filters them (none: any).
    void observeUpload(const std::shared_ptr<HXEUploadInfo>& uploadInfo);
    // The answer to the share-without-upload alert (from whichever delegate step the layout
    // uses): OK queues the share and starts the upload the layout's way.
    void shareWithoutUploadAlertAnswered(ui::AlertView* alertView, int buttonIndex);
    // The root view tips appear in.
    std::shared_ptr<ui::View> tipsView() { return view(); }

    // --- where the two layouts differ -----------------------------------------------------------
    // Shows the clip's length L (seconds); `fullDuration` picks the format.
    virtual void showDuration(double /*length*/, double /*fullDuration*/) {}
    // A hook around the file-size question; does nothing unless a layout wants it.
    virtual void setLoadingState(bool /*loading*/) {}
    // The downloaded avatar (or the default icon) goes on the layout's avatar button.
    virtual void setAvatarImage(std::shared_ptr<ui::Image> image) = 0;
    // False: the upload does not start (the portrait screen opens the social component to log in).
    virtual bool shouldStartUpload() { return true; }
    // The "uploading" title before (landscape) or after (portrait) the host's answer.
    virtual bool setsUploadingTitleBeforeRequest() const = 0;
    // Tapping the button of a finished upload.
    virtual void uploadedButtonTapped() { openSocial(); }
    // Run when a refresh sees the finished upload, before the queued share.
    virtual void uploadDidComplete() {}
    // After OK on the share-without-upload alert, with needShare already true.
    virtual void startQueuedUpload() = 0;
    // The social component's close callback after openSocial, and what happens without one.
    virtual void socialDidClose() = 0;
    virtual void socialNotFound() {}
    // userProfileButtonClick's page, its close callback, and what comes first.
    virtual std::int64_t profilePageType() const = 0;
    virtual void profileDidClose() = 0;
    virtual void willOpenProfile() {}
    std::weak_ptr<HXCShareViewController> weakSelf();
    // Labels for the controls a screen reader cannot read from a title (the thumbnail, the
    // title field, the avatar); each layout calls it once its views are built.
    void labelControlsForAccessibility(const std::shared_ptr<ui::Button>& avatarButton);

    std::shared_ptr<HXERecording> _recording;
    std::optional<std::string> _videoTitle;
    bool _isSocialAvailable = false;
    bool _needShare = false;
    std::shared_ptr<ui::Button> _videoThumbView;
    std::shared_ptr<ui::TextView> _textView;
    std::shared_ptr<HXProgressButton> _uploadButton;
    std::shared_ptr<ui::Button> _shareButton;
};
