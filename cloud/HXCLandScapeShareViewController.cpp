#include "cloud/HXCLandScapeShareViewController.h"

#include "cloud/HXCContext.h"
#include "cloud/HXCMainContainer.h"
#include "host/DGKColor.h"
#include "host/DGKDevice.h"
#include "host/DGKImage.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kThumbGrey = 0xCBCFD2;
constexpr std::uint32_t kButtonBlue = 0xE62581E9;
constexpr double kAvatarSide = 40;
}  // namespace

std::shared_ptr<HXCLandScapeShareViewController> HXCLandScapeShareViewController::initWithTitle(
    std::optional<std::string> title, std::shared_ptr<HXERecording> recording) {
    auto self = std::make_shared<HXCLandScapeShareViewController>();
    self->_videoTitle = std::move(title);
    self->_recording = std::move(recording);
    return self;
}

void HXCLandScapeShareViewController::viewDidLoad() {
    HXCShareViewController::viewDidLoad();
    buildLayout();
    dealCurrentRecording(_recording);
    updateData();
}

void HXCLandScapeShareViewController::buildLayout() {
    auto context = HXCContext::defaultContext();
    auto text = [&](const char* key) { return context->localizedStringWithName(key); };
    auto self = std::static_pointer_cast<HXCLandScapeShareViewController>(shared_from_this());
    const auto& root = view();
    const double W = root->frame().width(), H = root->frame().height();
    const double m = std::min(W, H);
    const bool pad = DGKDevice::isPad();
    const double g = pad ? 20 : 10, r = pad ? 0.7 : 0.8, f = pad ? 40 : 23;
    const double t = (m - (g + (r * m + f + 2 + 5))) * 0.5;
    // The small phone's buttons need the smaller titles to fit.
    const bool small = m == 320;

    root->setBackgroundColor(ui::Color::grayColor());

    _backButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _backButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(f));
    _backButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    _backButton->setImage(context->imageNamed("User/LandscapeBackButtonIcon@2x.png"), ui::ControlStateNormal);
    _backButton->setTitle(text("BUTTON_BACK"), ui::ControlStateNormal);
    _backButton->sizeToFit();
    const ui::Size fitted = _backButton->frame().size;
    _backButton->setFrame({15, t + 5, fitted.width + 10, fitted.height});
    _backButton->addTarget(self, &HXCLandScapeShareViewController::backButtonClickHandler,
                           ui::ControlEventTouchUpInside);
    root->addSubview(_backButton);

    _videoThumbView = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _videoThumbView->setBackgroundColor(DGKColor::colorWithRGB(kThumbGrey));
    const ui::Rect back = _backButton->frame();
    const double B = back.y() + back.height();
    const double th = H - B - 70 - 70 - 70;
    const double tw = 5 * th / 3;
    _videoThumbView->setFrame({(W - tw) * 0.5, B + 50, tw, th});
    _videoThumbView->addTarget(std::static_pointer_cast<HXCShareViewController>(self),
                               &HXCShareViewController::thumbViewClickHandler, ui::ControlEventTouchUpInside);

    const ui::Rect thumb = _videoThumbView->frame();
    _textView = ui::TextView::initWithFrame({thumb.x(), thumb.y() + thumb.height() - 4, thumb.width(), 70});
    _textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    _textView->setBackgroundColor(ui::Color::whiteColor());
    _textView->setFont(ui::Font::systemFontOfSize(16));
    _textView->setTextColor(ui::Color::grayColor());
    _textView->layer()->setBorderColor(ui::Color::blackColor().withAlpha(0.2));
    _textView->layer()->setBorderWidth(1);
    _textView->layer()->setCornerRadius(5);
    _textView->setText(_videoTitle.value_or(""));
    root->addSubview(_textView);
    // Above the text field, so the thumbnail covers the field's top edge.
    root->addSubview(_videoThumbView);

    const bool canShare = fnd::classFromString("Postlane") != nullptr;
    const ui::Rect field = _textView->frame();
    const double wu = canShare ? (field.width() - 20) * 0.5 : field.width();
    _uploadButton = HXProgressButton::initWithFrame({field.x(), field.y() + field.height() + 10, wu, 40});
    _uploadButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    if (small) _uploadButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(10));
    _uploadButton->setTitle(text("BUTTON_UPLOAD_VIDEO"), ui::ControlStateNormal);
    root->addSubview(_uploadButton);
    _uploadButton->addTarget(std::static_pointer_cast<HXCShareViewController>(self),
                             &HXCShareViewController::uploadButtonClickHandler, ui::ControlEventTouchUpInside);

    if (canShare) {
        _shareButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        _shareButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        _shareButton->layer()->setCornerRadius(4);
        _shareButton->layer()->setMasksToBounds(true);
        _shareButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(small ? 10 : 16));
        _shareButton->setBackgroundColor(DGKColor::colorWithARGB(kButtonBlue));
        _shareButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        const ui::Rect up = _uploadButton->frame();
        _shareButton->setFrame({up.x() + up.width() + 20, up.y(), up.width(), up.height()});
        _shareButton->setTitle(text("BUTTON_SHARE_VIDEO"), ui::ControlStateNormal);
        root->addSubview(_shareButton);
        _shareButton->addTarget(std::static_pointer_cast<HXCShareViewController>(self),
                                &HXCShareViewController::shareButtonClickHandlder, ui::ControlEventTouchUpInside);
    }

    if (fnd::classFromString("HovrexSocial")) {
        _avatarButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        _avatarButton->setBackgroundImage(
            DGKImage::scaleImage(context->imageNamed("Common/default_user_icon@2x.jpg"), {36, 36}),
            ui::ControlStateNormal);
        _avatarButton->setFrame({W - 20 - kAvatarSide, 20, kAvatarSide, kAvatarSide});
        _avatarButton->layer()->setCornerRadius(kAvatarSide / 2);
        _avatarButton->setClipsToBounds(true);
        _avatarButton->addTarget(std::static_pointer_cast<HXCShareViewController>(self),
                                 &HXCShareViewController::userProfileButtonClick, ui::ControlEventTouchUpInside);
        root->addSubview(_avatarButton);
    }
}

void HXCLandScapeShareViewController::backButtonClickHandler(ui::Button*) {
    HXCMainContainer::sharedMainContainer()->hide();
}

void HXCLandScapeShareViewController::alertViewClickedButtonAtIndex(ui::AlertView* alertView, int buttonIndex) {
    shareWithoutUploadAlertAnswered(alertView, buttonIndex);
}

void HXCLandScapeShareViewController::setAvatarImage(std::shared_ptr<ui::Image> image) {
    if (_avatarButton) _avatarButton->setImage(std::move(image), ui::ControlStateNormal);
}

void HXCLandScapeShareViewController::socialDidClose() {
    HXCMainContainer::sharedMainContainer()->sendToFront();
}

void HXCLandScapeShareViewController::socialNotFound() {
    if (_backButton) _backButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void HXCLandScapeShareViewController::profileDidClose() {
    updateAvatar();
    HXCMainContainer::sharedMainContainer()->sendToFront();
}
