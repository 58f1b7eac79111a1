/*
 * Builds the landscape share screen in code and ties its controls to handlers in the base class.
 * Loading runs in a fixed order: buildLayout creates the controls, dealCurrentRecording settles
 * which recording is meant, and updateData fills the controls from it. layoutFor is plain
 * arithmetic on sizes and touches no view. Leaving the screen goes through HXCMainContainer, which
 * closes the window or restores its level after a social page closes. The avatar and share buttons
 * exist only when their classes are registered, so later code must allow for null.
 */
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
    // The controls must exist first: updateData writes to _uploadButton without a null check, and
    // the next line hands over the avatar button.
    buildLayout();
    labelControlsForAccessibility(_avatarButton);
    // The base class keeps the stored recording or, when it is null, takes the host's current one;
    // updateData then reads the result.
    dealCurrentRecording(_recording);
    updateData();
}

HXCLandScapeShareViewController::Layout HXCLandScapeShareViewController::layoutFor(ui::Size root, bool pad,
                                                                                 ui::Size backFitted,
                                                                                 bool canShare) {
    Layout l{};
    const double W = root.width, H = root.height;
    const double m = std::min(W, H);
    l.gap = pad ? 20 : 10;
    l.ratio = pad ? 0.7 : 0.8;
    l.backFontSize = backFontSize(pad);
    // Half of what the shorter side leaves over. A 320-point phone gives (320 - (10 + 256 + 23 +
    // 7)) / 2 = 12.
    l.top = (m - (l.gap + (l.ratio * m + l.backFontSize + 2 + 5))) * 0.5;
    // The small phone's buttons need the smaller titles to fit.
    l.smallScreen = m == 320;
    l.back = {15, l.top + 5, backFitted.width + 10, backFitted.height};
    const double B = l.back.y() + l.back.height();
    // Of the 210 points held back, 50 lie above the thumbnail and 116 hold the field and buttons
    // below it, so the buttons end 44 points above the bottom edge. With H = 320 and B = 45, th is
    // 65, tw about 108, and the buttons span y 236 to 276.
    const double th = H - B - 70 - 70 - 70;
    const double tw = 5 * th / 3;
    l.thumb = {(W - tw) * 0.5, B + 50, tw, th};
    l.text = {l.thumb.x(), l.thumb.y() + l.thumb.height() - 4, l.thumb.width(), 70};
    // Two buttons and the 20-point gap between them fill the field's width, so a 220-point field
    // gives 100 each; a lone upload button takes the full width.
    const double wu = canShare ? (l.text.width() - 20) * 0.5 : l.text.width();
    l.upload = {l.text.x(), l.text.y() + l.text.height() + 10, wu, 40};
    if (canShare) l.share = {l.upload.x() + l.upload.width() + 20, l.upload.y(), l.upload.width(), l.upload.height()};
    l.avatar = {W - 20 - kAvatarSide, 20, kAvatarSide, kAvatarSide};
    return l;
}

void HXCLandScapeShareViewController::buildLayout() {
    auto context = HXCContext::defaultContext();
    auto text = [&](const char* key) { return context->localizedStringWithName(key); };
    // shared_from_this() needs a shared_ptr to own the controller already, as initWithTitle
    // arranges. base is the same object, typed as the class that declares the common handlers.
    auto self = std::static_pointer_cast<HXCLandScapeShareViewController>(shared_from_this());
    auto base = std::static_pointer_cast<HXCShareViewController>(self);
    const auto& root = view();
    const bool pad = DGKDevice::isPad();
    const bool canShare = fnd::classFromString("Postlane") != nullptr;

    root->setBackgroundColor(ui::Color::grayColor());

    _backButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _backButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(backFontSize(pad)));
    _backButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    _backButton->setImage(context->imageNamed("User/LandscapeBackButtonIcon@2x.png"), ui::ControlStateNormal);
    _backButton->setTitle(text("BUTTON_BACK"), ui::ControlStateNormal);
    // Font, image and title have to be set by now: the fitted height decides where the thumbnail
    // starts and how large it is, and so the widths of the field and buttons below it.
    _backButton->sizeToFit();
    const Layout l = layoutFor(root->frame().size, pad, _backButton->frame().size, canShare);
    _backButton->setFrame(l.back);
    _backButton->addTarget(self, &HXCLandScapeShareViewController::backButtonClickHandler,
                           ui::ControlEventTouchUpInside);
    root->addSubview(_backButton);

    _videoThumbView = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _videoThumbView->setBackgroundColor(DGKColor::colorWithRGB(kThumbGrey));
    _videoThumbView->setFrame(l.thumb);
    _videoThumbView->addTarget(base, &HXCShareViewController::thumbViewClickHandler, ui::ControlEventTouchUpInside);

    _textView = ui::TextView::initWithFrame(l.text);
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

    _uploadButton = HXProgressButton::initWithFrame(l.upload);
    _uploadButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    if (l.smallScreen) _uploadButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(10));
    _uploadButton->setTitle(text("BUTTON_UPLOAD_VIDEO"), ui::ControlStateNormal);
    root->addSubview(_uploadButton);
    _uploadButton->addTarget(base, &HXCShareViewController::uploadButtonClickHandler, ui::ControlEventTouchUpInside);

    if (canShare) {
        _shareButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        _shareButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        _shareButton->layer()->setCornerRadius(4);
        _shareButton->layer()->setMasksToBounds(true);
        _shareButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(l.smallScreen ? 10 : 16));
        // Long titles (other languages, narrow buttons) shrink, then wrap, rather than lose letters.
        _shareButton->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        _shareButton->titleLabel()->setMinimumScaleFactor(HXProgressButton::kMinimumTitleScale);
        _shareButton->setBackgroundColor(DGKColor::colorWithARGB(kButtonBlue));
        _shareButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        _shareButton->setFrame(l.share);
        _shareButton->setTitle(text("BUTTON_SHARE_VIDEO"), ui::ControlStateNormal);
        root->addSubview(_shareButton);
        _shareButton->addTarget(base, &HXCShareViewController::shareButtonClickHandlder, ui::ControlEventTouchUpInside);
    }

    if (fnd::classFromString("HovrexSocial")) {
        _avatarButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The default icon is the background image while setAvatarImage sets the foreground one,
        // so passing null there leaves the icon showing.
        _avatarButton->setBackgroundImage(
            DGKImage::scaleImage(context->imageNamed("Common/default_user_icon@2x.jpg"), {36, 36}),
            ui::ControlStateNormal);
        _avatarButton->setFrame(l.avatar);
        // A radius of half the side turns the 40-point square into a circle.
        _avatarButton->layer()->setCornerRadius(kAvatarSide / 2);
        _avatarButton->setClipsToBounds(true);
        _avatarButton->addTarget(base, &HXCShareViewController::userProfileButtonClick, ui::ControlEventTouchUpInside);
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
    // updateAvatar in the base class calls this whether or not the button was built.
    if (_avatarButton) _avatarButton->setImage(std::move(image), ui::ControlStateNormal);
}

void HXCLandScapeShareViewController::socialDidClose() {
    HXCMainContainer::sharedMainContainer()->sendToFront();
}

void HXCLandScapeShareViewController::socialNotFound() {
    // Sends the same event as a tap, so the screen closes through backButtonClickHandler and the
    // container's hide().
    if (_backButton) _backButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void HXCLandScapeShareViewController::profileDidClose() {
    updateAvatar();
    HXCMainContainer::sharedMainContainer()->sendToFront();
}
