/*
 * Builds the portrait share screen and fills in steps the shared base leaves to a layout.
 * initWithTitle is the entry: it resolves the recording, builds the navigation buttons and listens
 * for the keyboard, all without needing the view. viewDidLoad then stacks the thumbnail, title
 * field, upload button and optional share button, taking each position from the frame above it,
 * and ends with updateData, which fills in what needs those views. Taps on the thumbnail, upload,
 * share and avatar buttons go to base class handlers.
 */
#include "cloud/HXSPortraiShareViewController.h"

#include "cloud/HXCContext.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXCNotifications.h"
#include "host/DGKColor.h"
#include "host/DGKDate.h"
#include "host/DGKDevice.h"
#include "host/DGKImage.h"
#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/HXEUploadInfo.h"
#include "host/HXSPostlaneProxy.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <cmath>

namespace {
constexpr std::uint32_t kThumbGrey = 0xCBCFD2;
constexpr std::uint32_t kButtonBlue = 0xE62581E9;
constexpr double kMargin = 15;
constexpr double kAvatarSide = 36;
constexpr double kDurationWidth = 70;
}  // namespace

HXSPortraiShareViewController::~HXSPortraiShareViewController() = default;

// A factory rather than a constructor, because buildNavigationItems calls shared_from_this, which
// needs a shared_ptr that already owns the object.
std::shared_ptr<HXSPortraiShareViewController> HXSPortraiShareViewController::initWithTitle(
    std::optional<std::string> title, std::shared_ptr<HXERecording> recording) {
    auto self = std::make_shared<HXSPortraiShareViewController>();
    // Must precede dealCurrentRecording, which copies the title into the upload information.
    self->_videoTitle = std::move(title);
    self->dealCurrentRecording(std::move(recording));
    self->buildNavigationItems();
    auto base = std::static_pointer_cast<HXCShareViewController>(self);
    // The callbacks capture the screen weakly, so they do not keep it alive, and one that arrives
    // after its end does nothing.
    std::weak_ptr<HXSPortraiShareViewController> weak = self;
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(base, ui::KeyboardWillShowNotification, [weak](const fnd::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillShowHandler(n);
    });
    center.addObserver(base, ui::KeyboardWillHideNotification, [weak](const fnd::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillHideHandler(n);
    });
    return self;
}

// The base class settles _recording first, since the argument may be null and the host's current
// recording used instead. A screen with no title passes its empty optional on to the upload
// information too.
void HXSPortraiShareViewController::dealCurrentRecording(std::shared_ptr<HXERecording> recording) {
    HXCShareViewController::dealCurrentRecording(std::move(recording));
    if (!_recording) return;
    if (auto info = _recording->uploadInfo()) info->setTitle(_videoTitle);
}

// Runs at creation, so both buttons exist before viewDidLoad hands the avatar button to
// labelControlsForAccessibility.
void HXSPortraiShareViewController::buildNavigationItems() {
    auto context = HXCContext::defaultContext();
    auto self = std::static_pointer_cast<HXSPortraiShareViewController>(shared_from_this());

    _backButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _backButton->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    _backButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    _backButton->setTitle(context->localizedStringWithName("BUTTON_BACK"), ui::ControlStateNormal);
    _backButton->setFrame({0, 0, 45, 36});
    _backButton->addTarget(self, &HXSPortraiShareViewController::cancelButtonClickHandler,
                           ui::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(_backButton));

    _avatarButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _avatarButton->setBackgroundImage(
        DGKImage::scaleImage(context->imageNamed("Common/default_user_icon@2x.jpg"), {kAvatarSide, kAvatarSide}),
        ui::ControlStateNormal);
    _avatarButton->setFrame({0, 0, kAvatarSide, kAvatarSide});
    _avatarButton->layer()->setCornerRadius(kAvatarSide / 2);
    _avatarButton->setClipsToBounds(true);
    _avatarButton->setHidden(!_isSocialAvailable);
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(_avatarButton));
    _avatarButton->addTarget(std::static_pointer_cast<HXCShareViewController>(self),
                             &HXCShareViewController::userProfileButtonClick, ui::ControlEventTouchUpInside);
}

void HXSPortraiShareViewController::viewDidLoad() {
    HXCShareViewController::viewDidLoad();
    auto context = HXCContext::defaultContext();
    auto text = [&](const char* key) { return context->localizedStringWithName(key); };
    auto self = std::static_pointer_cast<HXSPortraiShareViewController>(shared_from_this());
    auto base = std::static_pointer_cast<HXCShareViewController>(self);
    const auto& root = view();

    root->setClipsToBounds(true);
    if (auto nav = navigationController()) {
        const auto& bar = nav->navigationBar();
        bar->setBackgroundImage(context->imageNamed("Common/NavigationBarBG@2x.png"), ui::BarMetrics::Default);
        bar->setBarStyle(ui::BarStyle::Black);
        bar->setTintColor(ui::Color::whiteColor());
    }
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    root->setBackgroundColor(ui::Color::whiteColor());
    // These layout properties exist from iOS 7 on. With no extended edges the view starts below
    // the navigation bar, so the top margin is counted from the bar.
    if (DGKDevice::versionCompare("7.0") >= 0) {
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        setExtendedLayoutIncludesOpaqueBars(true);
    }
    // Must come before the width is read below: on an iPad W is then 540, inner 510 and the
    // thumbnail 286.875 points high.
    if (DGKDevice::isPad()) root->setFrame({0, 0, 540, 576});

    _backgroundImageView = ui::ImageView::initWithFrame(root->bounds());
    _backgroundImageView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                              ui::ViewAutoresizingFlexibleHeight);
    _backgroundImageView->setImage(_backgroundImage);
    root->addSubview(_backgroundImageView);

    _contentView = ui::View::initWithFrame(root->bounds());
    _contentView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(_contentView);

    // The frames below are worked out once for this width; later changes of width are left to the
    // autoresizing masks.
    const double W = root->frame().width();
    const double inner = W - kMargin - kMargin;
    _videoThumbView = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _videoThumbView->setBackgroundColor(DGKColor::colorWithRGB(kThumbGrey));
    // The height is 9/16 of the width: with W at 320, inner is 290 and the height 163.125.
    _videoThumbView->setFrame({kMargin, kMargin, inner, 9 * inner * 0.0625});
    _videoThumbView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    _contentView->addSubview(_videoThumbView);
    _videoThumbView->addTarget(base, &HXCShareViewController::thumbViewClickHandler, ui::ControlEventTouchUpInside);
    const ui::Rect thumb = _videoThumbView->frame();

    auto play = ui::ImageView::initWithImage(context->imageNamed("VideoList/play_button_icon_2@2x.png"));
    const ui::Size icon = play->image() ? play->image()->size() : ui::Size{0, 0};
    play->setFrame({(thumb.width() - icon.width) * 0.5, (thumb.height() - icon.height) * 0.5, icon.width,
                    icon.height});
    // Four flexible margins and a fixed size keep the icon centred when the thumbnail changes
    // size.
    play->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                              ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    _videoThumbView->addSubview(play);

    // An empty frame is enough here, as showDuration sizes and places the label.
    _durationLabel = ui::Label::initWithFrame({});
    _durationLabel->setBackgroundColor(ui::Color::colorWithWhite(0, 0.5));
    _durationLabel->setTextColor(ui::Color::whiteColor());
    _durationLabel->setFont(ui::Font::systemFontOfSize(12));
    _durationLabel->setTextAlignment(ui::TextAlignment::Center);
    _videoThumbView->addSubview(_durationLabel);

    // Starts 4 points above the thumbnail's lower edge and is inserted beneath it further down, so
    // the thumbnail covers the field's top border. With W at 320 the field spans y 174.125 to
    // 249.125 and the upload button starts at 264.125.
    _textView = ui::TextView::initWithFrame({kMargin, thumb.y() + thumb.height() - 4, W - 30, 75});
    _textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    _textView->setBackgroundColor(ui::Color::whiteColor());
    _textView->setFont(ui::Font::systemFontOfSize(16));
    _textView->setTextColor(ui::Color::grayColor());
    _textView->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self));
    _textView->layer()->setBorderColor(ui::Color::blackColor().withAlpha(0.2));
    _textView->layer()->setBorderWidth(1);
    _textView->layer()->setCornerRadius(5);
    // The default is real text: it is uploaded as the title unless the user changes it.
    _textView->setText(_videoTitle ? *_videoTitle : text("TEXTVIEW_DEFAULT_TITLE"));
    _contentView->insertSubviewBelowSubview(_textView, _videoThumbView.get());
    const ui::Rect field = _textView->frame();

    _uploadButton = HXProgressButton::initWithFrame({kMargin, field.y() + field.height() + 15, W - 30, 55});
    _uploadButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    _uploadButton->setTitle(text("BUTTON_UPLOAD_VIDEO"), ui::ControlStateNormal);
    _contentView->addSubview(_uploadButton);
    _uploadButton->addTarget(base, &HXCShareViewController::uploadButtonClickHandler, ui::ControlEventTouchUpInside);

    // Without the share service _shareButton stays null, which is why the upload handlers test it
    // before sending a queued share.
    if (HXSPostlaneProxy::shareInstance()->isAvaliable()) {
        const ui::Rect up = _uploadButton->frame();
        _shareButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
        _shareButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        _shareButton->layer()->setCornerRadius(4);
        _shareButton->layer()->setMasksToBounds(true);
        _shareButton->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
        // Long titles (other languages, narrow buttons) shrink, then wrap, rather than lose letters.
        _shareButton->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        _shareButton->titleLabel()->setMinimumScaleFactor(HXProgressButton::kMinimumTitleScale);
        _shareButton->setBackgroundColor(DGKColor::colorWithARGB(kButtonBlue));
        _shareButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        _shareButton->setFrame({kMargin, up.y() + up.height() + 15, W - 30, 55});
        _shareButton->setTitle(text("BUTTON_SHARE_VIDEO"), ui::ControlStateNormal);
        _contentView->addSubview(_shareButton);
        // A queued share arrives through this target as well: the upload handlers send a touch-up
        // event to the button instead of calling the handler.
        _shareButton->addTarget(base, &HXCShareViewController::shareButtonClickHandlder,
                                ui::ControlEventTouchUpInside);
    }

    _tapRecognizer = ui::TapGestureRecognizer::initWithTarget(
        self, &HXSPortraiShareViewController::tapGestureRecognizerHandler);
    _contentView->addGestureRecognizer(_tapRecognizer);

    labelControlsForAccessibility(_avatarButton);
    // Comes last, because showDuration uses the thumbnail and the duration label without testing
    // for null.
    updateData();
}

// Before loading, the image is just stored and viewDidLoad applies it; afterwards it goes straight
// to the image view.
void HXSPortraiShareViewController::setBackgroundImage(std::shared_ptr<ui::Image> image) {
    _backgroundImage = std::move(image);
    if (isViewLoaded() && _backgroundImageView) _backgroundImageView->setImage(_backgroundImage);
}

// The format depends on both arguments: 90 s out of 4000 uses H:mm:ss, so a short trim of a long
// clip still shows the hours, while 90 s out of 600 uses mm:ss.
void HXSPortraiShareViewController::showDuration(double length, double fullDuration) {
    // A length that is no number, or negative (a trim that ends before it starts), reads as zero
    // rather than as a date before 1970.
    if (!std::isfinite(length) || length < 0) length = 0;
    // The hours follow the full duration, but a length of a whole hour or more must show them
    // too: "mm:ss" would read 3600 s as "00:00".
    const char* format = fullDuration > 3600 || length >= 3600 ? "H:mm:ss" : "mm:ss";
    _durationLabel->setText(DGKDate::stringByDate(fnd::Date::dateWithTimeIntervalSince1970(length), format));
    // Called for the line height; the width is replaced by the fixed 70 points. On a 290 by
    // 163.125 thumbnail with a 15-point line, the label is 25 high at x 220, y 138.125, flush with
    // the lower right corner.
    _durationLabel->sizeToFit();
    const double lh = _durationLabel->frame().height();
    const ui::Rect thumb = _videoThumbView->frame();
    _durationLabel->setFrame({thumb.width() - kDurationWidth, thumb.height() - lh - 10, kDurationWidth, lh + 10});
}

// Sets the foreground image; the default icon stays behind it as the background image. The button
// must exist, which holds once initWithTitle has run buildNavigationItems.
void HXSPortraiShareViewController::setAvatarImage(std::shared_ptr<ui::Image> image) {
    _avatarButton->setImage(DGKImage::scaleImage(image, {kAvatarSide, kAvatarSide}), ui::ControlStateNormal);
}

void HXSPortraiShareViewController::cancelButtonClickHandler(ui::Button*) { sendCancelEvent(); }

void HXSPortraiShareViewController::sendCancelEvent() { HXCMainContainer::sharedMainContainer()->hide(); }

// Acts once the alert is gone, so the upload, or the login that shouldStartUpload may open, does
// not start under it. The base class checks the tag and the index.
void HXSPortraiShareViewController::alertViewDidDismissWithButtonIndex(ui::AlertView* alertView,
                                                                       int buttonIndex) {
    shareWithoutUploadAlertAnswered(alertView, buttonIndex);
}
