#pragma once
#include "cloud/HXCShareViewController.h"

#include <memory>
#include <optional>
#include <string>

// The share screen in a landscape window: a back button at the top left, the thumbnail centred
// with the title field under it, the upload and share buttons side by side, the avatar at the
// top right. Laid out once, from the root view's size when the view loads.
class HXCLandScapeShareViewController : public HXCShareViewController {
public:
    // Stores both; the recording is resolved again when the view loads.
    static std::shared_ptr<HXCLandScapeShareViewController> initWithTitle(
        std::optional<std::string> title, std::shared_ptr<HXERecording> recording);

    void viewDidLoad() override;

    void backButtonClickHandler(ui::Button* sender);
    void alertViewClickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) override;

    const std::shared_ptr<ui::Button>& backButton() const { return _backButton; }
    // None without the social component.
    const std::shared_ptr<ui::Button>& avatarButton() const { return _avatarButton; }

    // Where everything goes for a root view of `root` points, given the back button's fitted
    // size (which depends on its font, f below) and whether there is a share button.
    struct Layout {
        double gap, ratio, backFontSize;  // g, r, f
        double top;                       // t
        bool smallScreen;                 // the shorter side is exactly 320
        ui::Rect back, thumb, text, upload, share, avatar;
    };
    static Layout layoutFor(ui::Size root, bool pad, ui::Size backFitted, bool canShare);
    static double backFontSize(bool pad) { return pad ? 40 : 23; }

    HXCLandScapeShareViewController() = default;

protected:
    void setAvatarImage(std::shared_ptr<ui::Image> image) override;
    bool setsUploadingTitleBeforeRequest() const override { return true; }
    void startQueuedUpload() override { upload(); }
    void socialDidClose() override;
    void socialNotFound() override;
    std::int64_t profilePageType() const override { return kSocialPageProfile; }
    void profileDidClose() override;

private:
    void buildLayout();

    std::shared_ptr<ui::Button> _backButton;
    std::shared_ptr<ui::Button> _avatarButton;
};
