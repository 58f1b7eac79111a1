/*
 * Settles which recording is shared and fills the screen's controls from it. dealCurrentRecording
 * has to run before updateData, which reads _recording for the clip's length, file size and
 * thumbnail, and the concrete screen must have created _uploadButton by then. The file check and
 * the avatar download answer through callbacks that hold the screen weakly, so a late answer
 * neither keeps it alive nor reaches a destroyed one. updateAvatar leaves the display to the
 * concrete screen by way of setAvatarImage.
 */
#include "cloud/HXCShareViewController.h"

#include "cloud/HXCContext.h"
#include "host/DGKComponentManager.h"
#include "host/DGKImage.h"
#include "host/DGKImageGetter.h"
#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/HXEUploadInfo.h"
#include "host/HXEUser.h"
#include "host/HXSUploadNotifications.h"
#include "host/IHovrex.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
constexpr const char* kDefaultAvatar = "Common/default_user_icon@2x.jpg";
}  // namespace

HXCShareViewController::~HXCShareViewController() {
    // Uses the raw pointer because shared_from_this() no longer works once destruction has begun.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::weak_ptr<HXCShareViewController> HXCShareViewController::weakSelf() {
    return std::static_pointer_cast<HXCShareViewController>(shared_from_this());
}

void HXCShareViewController::dealCurrentRecording(std::shared_ptr<HXERecording> recording) {
    if (fnd::classFromString("HovrexSocial")) _isSocialAvailable = true;
    std::shared_ptr<HXERecording> fallback;
    auto cores = DGKComponentManager::defaultManager()->getComponents<IHovrex>();
    if (!cores.empty()) fallback = cores.front()->currentRecording();
    // The caller's recording wins; the first core's current one is used only when none was given.
    // With no core either, _recording becomes null, which updateData allows for.
    _recording = recording ? std::move(recording) : std::move(fallback);
}

void HXCShareViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    updateAvatar();
}

std::optional<std::string> HXCShareViewController::fileSizeText(std::int64_t size) {
    if (size < 0) return std::nullopt;
    const char* unit = "B";
    // Whole-number division drops the fraction: 1536 bytes reads "(1 KB)", and 1048575, the last
    // size in that range, reads "(1023 KB)".
    std::int64_t shown = size;
    if (size <= 1023) {
    } else if (size <= 1048575) {
        unit = "KB", shown = size / 1024;
    } else if (size <= 1073741823) {
        unit = "M", shown = size / 1048576;
    } else {
        unit = "G", shown = size / 1073741824;
    }
    char text[64];
    std::snprintf(text, sizeof text, "(%" PRId64 " %s)", shown, unit);
    return std::string(text);
}

std::optional<ui::Rect> HXCShareViewController::thumbnailCropRect(ui::Size image, ui::Size box) {
    auto area = [](ui::Size s) {
        return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
    };
    if (!area(image) || !area(box)) return std::nullopt;
    // The largest centred part of the image with the box's proportions. A 1920x1080 image for a
    // 100x60 box gives s = min(19.2, 18) = 18, so the crop is 1800x1080 starting at x = 60, y = 0.
    const double s = std::min(image.width / box.width, image.height / box.height);
    const double w = s * box.width, h = s * box.height;
    return ui::Rect{(image.width - w) / 2, (image.height - h) / 2, w, h};
}

void HXCShareViewController::observeUpload(const std::shared_ptr<HXEUploadInfo>& uploadInfo) {
    auto self = std::static_pointer_cast<HXCShareViewController>(shared_from_this());
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(self, &HXCShareViewController::prepareUploadFileHandler,
                       HXSPrepareUploadFileNotif, uploadInfo.get());
    center.addObserver(self, &HXCShareViewController::uploadStateChangeHandler,
                       HXSUpdateUploadFileStateNotif, uploadInfo.get());
}

void HXCShareViewController::updateData() {
    auto context = HXCContext::defaultContext();
    auto info = _recording ? _recording->uploadInfo() : nullptr;
    if (info && info->state() == UploadState::Uploading) observeUpload(nullptr);

    // Without a recording the clip is zero seconds long: the label still reads "00:00".
    const double full = _recording ? _recording->duration() : 0;
    // A trimmed clip counts only its kept span: trimmed from 2 to 12 seconds out of 60, length is
    // 10 while full stays 60.
    const double length =
        _recording && _recording->hasTrim() ? _recording->trimEnd() - _recording->trimStart() : full;
    showDuration(length, full);

    _uploadButton->detailLabel()->setText(context->localizedStringWithName("TEXT_GETTING_FILE_SIZE"));

    // Raised here and lowered by the callback, which may run on a host thread.
    auto pending = std::make_shared<std::atomic<std::int64_t>>(0);
    setLoadingState(true);
    // Counted before confirmModify is called, so a callback that runs at once already finds 1 and
    // brings it to 0.
    ++*pending;

    if (_recording) {
        std::weak_ptr<HXCShareViewController> weak = weakSelf();
        _recording->confirmModify([weak, pending](std::string path, std::string why) {
            if (--*pending <= 0) {
                // Label and loading changes go to the main queue, since this callback may be on
                // another thread. The state is lowered before the path is checked, so an unusable
                // file ends the loading state too.
                fnd::DispatchQueue::main().async([weak] {
                    if (auto self = weak.lock()) self->setLoadingState(false);
                });
            }
            auto& files = fnd::FileManager::defaultManager();
            bool isDirectory = false;
            if (!files.fileExistsAtPath(path, &isDirectory) || isDirectory) {
                // The size stays unknown; the host's reason, when it gives one, is told at once.
                if (!why.empty()) fnd::Log::write("HovrexCloud: the clip to share is not ready: " + why);
                return;
            }
            // An unreadable size, or one past the signed range, leaves the "getting" text.
            auto size = files.fileSizeAtPath(path);
            // The size is unsigned, so it is compared with the signed maximum before the cast; a
            // larger value would turn negative.
            if (!size || *size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return;
            auto text = fileSizeText(static_cast<std::int64_t>(*size));
            if (!text) return;
            fnd::DispatchQueue::main().async([weak, text = *text] {
                if (auto self = weak.lock()) self->_uploadButton->detailLabel()->setText(text);
            });
        });
    }

    if (info && _videoThumbView) {
        auto image = info->thumbImage();
        if (image) {
            // An image or thumbnail frame with no usable area gives no crop, and the button keeps
            // its plain background.
            if (auto crop = thumbnailCropRect(image->size(), _videoThumbView->frame().size))
                _videoThumbView->setBackgroundImage(DGKImage::clipImage(image, *crop),
                                                    ui::ControlStateNormal);
        }
    }
}

void HXCShareViewController::updateAvatar() {
    auto host = HXEContext::defaultContext();
    auto user = host ? host->currentUser() : nullptr;
    if (user && user->avatar()) {
        auto url = fnd::Url::URLWithString(*user->avatar());
        // Text that is no URL gets what a failed download gets: no image over the default icon.
        if (!url) {
            setAvatarImage(nullptr);
            return;
        }
        std::weak_ptr<HXCShareViewController> weak = weakSelf();
        DGKImageGetter::sharedInstance()->getImageWithURL(
            *url, [weak](std::shared_ptr<ui::Image> image, std::optional<HXEError>) {
                // The error is ignored because the image alone decides: a null one is passed on
                // and clears the avatar.
                if (auto self = weak.lock()) self->setAvatarImage(std::move(image));
            });
        return;
    }
    // Reached when there is no host, no user or no avatar text. The icon comes from the host's own
    // images here, so without a host the avatar is cleared.
    setAvatarImage(host ? host->imageNamed(kDefaultAvatar) : nullptr);
}
