/*
 * Keeps a list of finished uploads and shows it in a profile window for the signed-in user.
 * install registers the component and listens for upload notices; each newly uploaded video adds
 * to ids_ and clips_, which openByTitle later copies into the window it opens. The list lives in
 * memory only, so it starts empty with each new component.
 */
#include "sdk/social/DesktopSocial.h"

#include "host/DGKComponentManager.h"
#include "host/HXEContext.h"
#include "host/HXEUploadInfo.h"
#include "host/HXEUser.h"
#include "host/HXSUploadNotifications.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "sdk/social/SocialText.h"

#include <algorithm>

namespace sdk {

DesktopSocial::DesktopSocial(std::shared_ptr<HXEContext> context, std::shared_ptr<HXEUser> user, std::string name,
                             SignIn signIn)
    : context_(std::move(context)), user_(std::move(user)), name_(std::move(name)), signIn_(std::move(signIn)) {}

DesktopSocial::~DesktopSocial() { fnd::NotificationCenter::defaultCenter().removeObserver(observer_.get()); }

std::shared_ptr<DesktopSocial> DesktopSocial::install(std::shared_ptr<HXEContext> context, std::shared_ptr<HXEUser> user,
                                                      std::string name, SignIn signIn) {
    auto s = std::make_shared<DesktopSocial>(std::move(context), std::move(user), std::move(name), std::move(signIn));
    DGKComponentManager::defaultManager()->registerComponent(s);
    fnd::ClassRegistry::shared().registerClass("HovrexSocial", s);
    fnd::ClassRegistry::shared().registerClass("Postlane", s);
    // The handler holds the component weakly, so listening does not keep it alive. observer_
    // serves as the key by which the destructor and unregister() remove the handler.
    std::weak_ptr<DesktopSocial> weak = s;
    fnd::NotificationCenter::defaultCenter().addObserver(s->observer_, HXSUpdateUploadFileStateNotif,
                                                         [weak](const fnd::Notification& n) {
        auto self = weak.lock();
        auto info = n.objectAs<HXEUploadInfo>();
        if (!self || !info || info->state() != UploadState::Uploaded || !info->videoId()) return;
        // A repeated notice for the same video id is dropped here, so the profile lists a video
        // once.
        if (std::find(self->ids_.begin(), self->ids_.end(), *info->videoId()) != self->ids_.end()) return;
        self->ids_.push_back(*info->videoId());
        self->clips_.push_back({info->title().value_or(SocialText::named("TEXT_UNTITLED_CLIP")), info->videoPageURL().value_or("")});
    });
    return s;
}

void DesktopSocial::unregister() {
    DGKComponentManager::defaultManager()->unregisterComponent(this);
    fnd::ClassRegistry::shared().unregisterClass("HovrexSocial");
    fnd::ClassRegistry::shared().unregisterClass("Postlane");
    fnd::NotificationCenter::defaultCenter().removeObserver(observer_.get());
}

void DesktopSocial::openByTitle(std::optional<std::string> /*title*/, std::shared_ptr<void>, std::int64_t pageType,
                            std::function<void()> onClose) {
    // The sign-in counts only if the context has a user by the time signIn_ returns; otherwise
    // this call opens nothing and still runs onClose, so the caller hears that it is over.
    if (!context_->currentUser() && signIn_) signIn_(user_);  // the user signs in here
    if (!context_->currentUser()) {
        fnd::Log::write("social: nobody is signed in; the profile stays closed");
        if (onClose) onClose();
        return;
    }
    static const char* const headings[] = {"TEXT_PAGE_HOME", "TEXT_PAGE_PROFILE", "TEXT_PAGE_VIDEOS"};
    // A page type outside 0 to 2 gets the home heading: 1 gives TEXT_PAGE_PROFILE, while -1 or 7
    // gives TEXT_PAGE_HOME.
    const std::string heading = SocialText::named(pageType >= 0 && pageType <= 2 ? headings[pageType] : headings[0]);
    // The newest first.
    std::vector<ProfileWindow::Clip> newest(clips_.rbegin(), clips_.rend());
    // The window gets its own copy of the list, so an upload that finishes while it is open shows
    // only at the next opening.
    profile_ = ProfileWindow::open(heading, name_, context_->currentUser()->avatar(), std::move(newest),
                                   std::move(onClose));
}

}  // namespace sdk
