// Where the portrait screen's behaviour differs from the landscape one, and its keyboard
// handling.
#include "cloud/HXCMainContainer.h"
#include "cloud/HXCNotifications.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/HXEUploadInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

namespace {
constexpr double kOffsetDuration = 0.25;
}  // namespace

// Without the social component, or with a user already logged in to the host, the upload may go
// ahead. Otherwise the login opens and false is returned, so this attempt starts no upload.
bool HXSPortraiShareViewController::shouldStartUpload() {
    if (!_isSocialAvailable) return true;
    auto host = HXEContext::defaultContext();
    if (host && host->currentUser()) return true;
    // The user logs in through the social component first.
    openSocial();
    return false;
}

void HXSPortraiShareViewController::uploadedButtonTapped() {
    if (_willShowMyVideosHandler) _willShowMyVideosHandler();
    openSocial();
}

// The page address travels as the notification's object: a shared string behind a void pointer,
// which an observer must cast back to std::string. It stays null when the upload info has no
// address, and the notification is posted all the same.
void HXSPortraiShareViewController::uploadDidComplete() {
    auto info = _recording->uploadInfo();
    std::shared_ptr<void> page;
    if (info->videoPageURL()) page = std::make_shared<std::string>(*info->videoPageURL());
    fnd::NotificationCenter::defaultCenter().post(HXCDidCompleteUploadRecordNotification, page);
}

void HXSPortraiShareViewController::startQueuedUpload() {
    // Through the button, so the title is checked first.
    _uploadButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void HXSPortraiShareViewController::socialDidClose() {
    HXCMainContainer::sharedMainContainer()->sendToFront();
    updateAvatar();
}

void HXSPortraiShareViewController::socialNotFound() {
    // Nothing opened above the window: bring it forward again.
    HXCMainContainer::sharedMainContainer()->sendToFront();
}

void HXSPortraiShareViewController::profileDidClose() { HXCMainContainer::sharedMainContainer()->sendToFront(); }

void HXSPortraiShareViewController::willOpenProfile() {
    if (_textView) _textView->resignFirstResponder();
}

void HXSPortraiShareViewController::tapGestureRecognizerHandler(ui::GestureRecognizer*) {
    if (_textView) _textView->resignFirstResponder();
}

// Lifts the content just enough to put the field's lower edge on the keyboard's top. With a view
// 568 high, a keyboard of 216, content at y 0 and a field at 300 that is 80 high, visible is 352
// and bottom 380, so the content moves to y -28.
void HXSPortraiShareViewController::keyboardWillShowHandler(const fnd::Notification& notification) {
    if (!isViewLoaded() || !_textView || !_textView->isFirstResponder()) return;
    ui::Rect keyboard{0, 0, 0, 0};
    if (auto end = notification.info<ui::Rect>(ui::KeyboardFrameEndUserInfoKey)) keyboard = *end;
    double K = keyboard.height();
    // In landscape the frame can arrive in portrait coordinates, where the width is the keyboard's
    // height: 162 by 480 gives K = 162.
    if (ui::isLandscape(interfaceOrientation()) && keyboard.width() < keyboard.height()) K = keyboard.width();

    const ui::Rect content = _contentView->frame();
    const ui::Rect field = _textView->frame();
    const double bottom = content.y() + field.y() + field.height();
    const double visible = view()->frame().height() - K;
    // Since bottom includes the content's present offset, a repeated notification for the same
    // keyboard finds bottom equal to visible and moves nothing.
    if (!(bottom > visible)) return;
    ui::View::beginAnimations("offset");
    ui::View::setAnimationDuration(kOffsetDuration);
    _contentView->setFrame({content.x(), visible - (field.y() + field.height()), content.width(), content.height()});
    ui::View::commitAnimations();
}

void HXSPortraiShareViewController::keyboardWillHideHandler(const fnd::Notification&) {
    if (!isViewLoaded() || !_contentView) return;
    ui::View::beginAnimations("offset");
    ui::View::setAnimationDuration(kOffsetDuration);
    // Returns to the full bounds rather than undoing a stored offset, so it is also right when the
    // keyboard never moved the content.
    _contentView->setFrame(view()->bounds());
    ui::View::commitAnimations();
}
