#pragma once
#include "cloud/HXCShareViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The share screen in a portrait window, inside the host's navigation container: back on the
// left of the bar and the avatar on the right, a 16:9 thumbnail with the clip's length, the
// title field, the upload and share buttons in a column. Moves its content up while the
// keyboard would cover the title field.
class HXSPortraiShareViewController : public HXCShareViewController, public ui::TextViewDelegate {
public:
    // Resolves the recording (the upload takes the screen's title), builds the navigation items
    // and starts following the keyboard.
    static std::shared_ptr<HXSPortraiShareViewController> initWithTitle(
        std::optional<std::string> title, std::shared_ptr<HXERecording> recording);

    void viewDidLoad() override;
    void dealCurrentRecording(std::shared_ptr<HXERecording> recording) override;

    void cancelButtonClickHandler(ui::Button* sender);
    void sendCancelEvent();
    // Stored for a caller; nothing here calls it.
    void onCancel(std::function<void()> handler) { _cancelHandler = std::move(handler); }
    // Called (when set) before the social page opens for a finished upload.
    void setWillShowMyVideosHandler(std::function<void()> h) { _willShowMyVideosHandler = std::move(h); }

    const std::shared_ptr<ui::Image>& backgroundImage() const { return _backgroundImage; }
    void setBackgroundImage(std::shared_ptr<ui::Image> image);
    // Does nothing; updateData calls it around the file-size question.
    void setLoadingState(bool /*loading*/) override {}

    void keyboardWillShowHandler(const fnd::Notification& notification);
    void keyboardWillHideHandler(const fnd::Notification& notification);
    void tapGestureRecognizerHandler(ui::GestureRecognizer* recognizer);

    void alertViewDidDismissWithButtonIndex(ui::AlertView* alertView, int buttonIndex) override;

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return _backgroundImageView; }
    const std::shared_ptr<ui::View>& contentView() const { return _contentView; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return _durationLabel; }
    // The right bar item's custom view (hidden without the social component).
    const std::shared_ptr<ui::Button>& avatarButton() const { return _avatarButton; }
    const std::shared_ptr<ui::Button>& backButton() const { return _backButton; }

    HXSPortraiShareViewController() = default;
    ~HXSPortraiShareViewController() override;

protected:
    void showDuration(double length, double fullDuration) override;
    void setAvatarImage(std::shared_ptr<ui::Image> image) override;
    bool shouldStartUpload() override;
    bool setsUploadingTitleBeforeRequest() const override { return false; }
    void uploadedButtonTapped() override;
    void uploadDidComplete() override;
    void startQueuedUpload() override;
    void socialDidClose() override;
    void socialNotFound() override;
    std::int64_t profilePageType() const override { return kSocialPageVideos; }
    void profileDidClose() override;
    void willOpenProfile() override;

private:
    void buildNavigationItems();

    std::shared_ptr<ui::Image> _backgroundImage;
    std::shared_ptr<ui::ImageView> _backgroundImageView;
    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<ui::Label> _durationLabel;
    std::shared_ptr<ui::Button> _backButton;
    std::shared_ptr<ui::Button> _avatarButton;
    std::shared_ptr<ui::TapGestureRecognizer> _tapRecognizer;
    std::function<void()> _willShowMyVideosHandler;
    std::function<void()> _cancelHandler;
};
