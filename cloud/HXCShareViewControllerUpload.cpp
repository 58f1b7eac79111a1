// The share screens' actions: upload by state, progress and completion, the queued share, the
// social component and the thumbnail tap.
#include "cloud/HXCContext.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXCShareViewController.h"
#include "host/DGKComponentManager.h"
#include "host/HXEContext.h"
#include "host/HXEPostlaneManager.h"
#include "host/HXERecording.h"
#include "host/HXETipMessageViewManager.h"
#include "host/HXEUploadInfo.h"
#include "host/Hovrex.h"
#include "host/IHovrexSocial.h"
#include "platform/foundation/Url.h"

#include <string_view>

namespace {

// The length of the white space or line break at s[i] (ASCII and the Unicode spaces), 0 if none.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    auto tail = s.substr(i);
    // These take more than one byte, so the whole sequence is matched and its byte length
    // returned: 2 for U+00A0 and 3 for U+3000 in UTF-8.
    for (std::string_view u : {"\u00A0", "\u0085", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                               "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"})
        if (tail.starts_with(u)) return u.size();
    return 0;
}

// Steps by whole characters, not bytes. A space followed by U+3000 moves i from 0 to 1 to 4 and
// counts as blank, as does an empty string; the first other character ends the scan with false.
bool isBlank(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = spaceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string text(const char* key) { return HXCContext::defaultContext()->localizedStringWithName(key); }

// Decides which handler runs a queued share: false, also the answer without a host, leaves it to
// prepareUploadFileHandler, and true to refreshShareButtonState once the state is Uploaded.
bool hostWaitsForUploadEnd() {
    auto host = HXEContext::defaultContext();
    return host && host->shareAfterUploadCompleted();
}

std::shared_ptr<IHovrexSocial> socialComponent() {
    auto found = DGKComponentManager::defaultManager()->getComponents<IHovrexSocial>();
    return found.empty() ? nullptr : found.front();
}

}  // namespace

// The blank check is made here and not in upload(), so a path that calls upload() directly goes
// without it.
void HXCShareViewController::uploadButtonClickHandler(ui::Button*) {
    if (!_textView) return;  // the view is not built yet
    if (isBlank(_textView->text())) {
        ui::AlertView::initWithTitle(text("TEXT_TIPS_TITLE"), text("TEXT_VIDEO_TITLE_INVALID"), {},
                                     text("BUTTON_KNOWN"))
            ->show();
        return;
    }
    upload();
}

void HXCShareViewController::upload() {
    if (!_textView || !_uploadButton) return;  // the view is not built yet
    if (!shouldStartUpload()) return;
    // Without a recording there is nothing to upload.
    if (!_recording) return;
    auto info = _recording->uploadInfo();
    // A recording without upload information counts as not uploaded, so it can still be sent.
    const UploadState state = info ? info->state() : UploadState::NotUploaded;
    switch (state) {
        case UploadState::NotUploaded:
        case UploadState::Failed: {
            const bool titleFirst = setsUploadingTitleBeforeRequest();
            if (titleFirst) _uploadButton->setTitle(text("BUTTON_UPLOADING"), ui::ControlStateNormal);
            auto host = HXEContext::defaultContext();
            // The title sent is the text view's current text, not _videoTitle, so the user's edits
            // count.
            const bool accepted = _recording->uploadWithTitle(
                _textView->text(), info ? info->attachData() : nullptr, host ? host->currentUser() : nullptr);
            if (!accepted) return;
            if (!titleFirst) _uploadButton->setTitle(text("BUTTON_UPLOADING"), ui::ControlStateNormal);
            // An upload without its information has nothing the handlers could match.
            if (info) observeUpload(info);
            break;
        }
        case UploadState::Uploaded:
            uploadedButtonTapped();
            break;
        // The remaining states are the ones refreshShareButtonState shows as progress, so a tap
        // during a running upload starts no second one.
        default:
            break;
    }
}

// The early path for a queued share: when the host does not wait for the end of the upload,
// sharing starts once the file is prepared. Notifications about another upload are dropped by
// comparing object addresses.
void HXCShareViewController::prepareUploadFileHandler(const fnd::Notification& notification) {
    if (hostWaitsForUploadEnd()) return;
    auto info = _recording ? _recording->uploadInfo() : nullptr;
    if (!info || notification.object.get() != info.get() || !_needShare) return;
    // Must be cleared before the action is sent: shareButtonClickHandlder returns at once while
    // the flag is set, so the share would be lost. It also keeps a repeated notification from
    // sharing twice.
    _needShare = false;
    if (_shareButton) _shareButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void HXCShareViewController::uploadStateChangeHandler(const fnd::Notification& notification) {
    auto info = _recording ? _recording->uploadInfo() : nullptr;
    if (info && notification.object.get() == info.get()) refreshShareButtonState();
}

// Sets the button from the upload's current state rather than from the notification. Seeing
// Uploaded also has effects: the completion hook runs on each such call, while the queued share
// runs once, because its flag is cleared.
void HXCShareViewController::refreshShareButtonState() {
    auto info = _recording ? _recording->uploadInfo() : nullptr;
    if (!info || !_uploadButton) return;
    const auto& bar = _uploadButton->progressView();
    switch (info->state()) {
        case UploadState::NotUploaded:
            bar->setHidden(true);
            _uploadButton->setTitle(text("BUTTON_UPLOAD_VIDEO"), ui::ControlStateNormal);
            break;
        case UploadState::Failed:
            bar->setHidden(true);
            _uploadButton->setTitle(text("BUTTON_UPLOAD_FAI"), ui::ControlStateNormal);
            break;
        case UploadState::Uploaded: {
            // Hold the screen: the queued share's sheet or a completion observer may close it.
            auto self = shared_from_this();
            uploadDidComplete();
            // The late path for a queued share, for a host that waits for the end of the upload.
            if (hostWaitsForUploadEnd() && _needShare) {
                _needShare = false;
                if (_shareButton) _shareButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
            }
            bar->setHidden(true);
            _uploadButton->setTitle(text(_isSocialAvailable ? "BUTTON_UPLOAD_SUC" : "BUTTON_BACK"),
                                    ui::ControlStateNormal);
            break;
        }
        default: {
            bar->setHidden(false);
            const std::int64_t total = info->totalBytes();
            // A total of zero gives 0 instead of a division by zero. With 512 of 2048 bytes the
            // fraction is 0.25, which the button shows as 25%.
            _uploadButton->setProgress(total > 0 ? static_cast<double>(info->loadBytes()) /
                                                       static_cast<double>(total)
                                                 : 0.0);
            break;
        }
    }
}

// A press while a share is queued does nothing, since the upload handlers will send it later.
// Otherwise the video id decides: with one the share sheet opens, without one the alert offers to
// upload first.
void HXCShareViewController::shareButtonClickHandlder(ui::Button* sender) {
    if (_needShare || !_textView) return;
    auto info = _recording ? _recording->uploadInfo() : nullptr;
    if (info && info->videoId()) {
        std::shared_ptr<ui::View> from = sender ? sender->shared_from_this() : _shareButton;
        std::optional<fnd::Url> url;
        if (info->videoPageURL()) url = fnd::Url::URLWithString(*info->videoPageURL());
        // The sheet's callback may run after the screen is gone, so it holds the screen weakly and
        // then shows no message.
        std::weak_ptr<HXCShareViewController> weak = weakSelf();
        HXEPostlaneManager::showShareActionSheet(
            from, _videoThumbView, _recording, _textView->text(), _videoTitle, info->thumbImage(),
            url,
            [weak, context = HXCContext::defaultContext()](std::int64_t, std::int64_t shareState,
                                                           std::shared_ptr<void>, std::optional<HXEError>,
                                                           bool) {
                auto self = weak.lock();
                if (!self) return;
                // States 1 and 3 have a message; any other leaves key null and shows nothing.
                const char* key = shareState == 1 ? "TEXT_SHARE_SUC" : shareState == 3 ? "TEXT_SHARE_CANCEL" : nullptr;
                if (key)
                    HXETipMessageViewManager::defaultManager()->showMessage(
                        context->localizedStringWithName(key), self->tipsView());
            });
        return;
    }
    auto alert = ui::AlertView::initWithTitle(
        text("TEXT_TIPS_TITLE"), text("TEXT_SHARE_WITHOUT_UPLOAD"),
        std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), text("BUTTON_CANCEL"),
        {text("BUTTON_OK")});
    alert->setTag(kShareWithoutUploadAlertTag);
    alert->show();
}

// Index 1 is the OK button, the first one after cancel. The tag check ignores answers to other
// alerts.
void HXCShareViewController::shareWithoutUploadAlertAnswered(ui::AlertView* alertView, int buttonIndex) {
    if (!alertView || alertView->tag() != kShareWithoutUploadAlertTag || buttonIndex != 1) return;
    // Set before the upload starts, so a handler that runs during the start already finds the
    // share queued.
    _needShare = true;
    startQueuedUpload();
}

void HXCShareViewController::openSocial() {
    HXCMainContainer::sharedMainContainer()->sendToBack();
    if (auto social = socialComponent()) {
        std::weak_ptr<HXCShareViewController> weak = weakSelf();
        social->openByTitle(_videoTitle, nullptr, kSocialPageVideos, [weak] {
            if (auto self = weak.lock()) self->socialDidClose();
        });
        return;
    }
    socialNotFound();
}

// The hook runs before the window is sent back. The close callback holds the screen weakly, so an
// open profile page does not keep it alive.
void HXCShareViewController::userProfileButtonClick(ui::Button*) {
    willOpenProfile();
    auto container = HXCMainContainer::sharedMainContainer();
    container->sendToBack();
    auto social = socialComponent();
    if (!social) {
        // Nothing will open above the window, so nothing would bring it forward again.
        container->sendToFront();
        return;
    }
    std::weak_ptr<HXCShareViewController> weak = weakSelf();
    social->openByTitle(_videoTitle, nullptr, profilePageType(), [weak] {
        if (auto self = weak.lock()) self->profileDidClose();
    });
}

// While the title is being edited, a tap ends the editing instead of playing; a second tap then
// plays the recording.
void HXCShareViewController::thumbViewClickHandler(ui::Button*) {
    if (_textView && _textView->isFirstResponder()) {
        _textView->resignFirstResponder();
        return;
    }
    if (_recording) Hovrex::playRecording(_recording);
}
