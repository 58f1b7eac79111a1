/*
 * Plays out an upload on a repeating timer while no bytes leave the process. Each tick runs step,
 * which raises the loaded bytes and posts progress until the last one hands over to end; fail
 * reaches the same end early. The recording is held only weakly, so step and end fetch its upload
 * info afresh and stop quietly once it is gone.
 */
#include "sim/upload/Upload.h"

#include "host/HXSUploadNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "sim/store/Recording.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

void notify(const char* name, const std::shared_ptr<HXEUploadInfo>& info) {
    fnd::NotificationCenter::defaultCenter().post(name, info);
}

}  // namespace

std::shared_ptr<Upload> Upload::start(const std::shared_ptr<Recording>& recording) {
    auto info = recording ? recording->uploadInfo() : nullptr;
    if (!info) return nullptr;
    auto up = std::make_shared<Upload>(recording);
    info->setState(UploadState::Uploading);
    info->setLoadBytes(0);
    recording->save();
    notify(HXSPrepareUploadFileNotif, info);
    // Held weakly so that the timer does not keep the upload alive: the caller must keep the
    // returned pointer, since dropping it runs the destructor and stops the ticks.
    std::weak_ptr<Upload> weak = up;
    up->timer_ = fnd::Timer::scheduledTimer(kStep, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) self->step();
    });
    return up;
}

Upload::~Upload() {
    if (timer_) timer_->invalidate();
}

void Upload::step() {
    auto rec = recording_.lock();
    auto info = rec ? rec->uploadInfo() : nullptr;
    if (!info) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    // 3.0 / 0.25 gives 12 ticks: of 1200 bytes the first reports 100, and the twelfth ends the
    // upload.
    const int total = static_cast<int>(kSeconds / kStep);
    ++steps_;
    info->setLoadBytes(std::min(info->totalBytes(), info->totalBytes() * steps_ / total));
    if (steps_ >= total) {
        end(true);
        return;
    }
    notify(HXSUpdateUploadFileStateNotif, info);
}

void Upload::fail() {
    if (isRunning()) end(false);
}

void Upload::end(bool succeeded) {
    // Cleared first, so isRunning is already false when observers hear of the end, and a fail
    // called from one of them does nothing.
    if (timer_) timer_->invalidate();
    timer_.reset();
    auto rec = recording_.lock();
    auto info = rec ? rec->uploadInfo() : nullptr;
    if (!info) return;
    if (succeeded) {
        info->setLoadBytes(info->totalBytes());
        // A stable identity from the clip's path; the page lives under a reserved name that
        // resolves nowhere, since nothing is really sent.
        std::uint32_t h = 2166136261u;
        for (unsigned char c : rec->path()) h = (h ^ c) * 16777619u;
        char id[16];
        std::snprintf(id, sizeof id, "%08x", h);
        info->setVideoId(std::string(id));
        info->setVideoPageURL("https://share.hovrex.invalid/v/" + std::string(id));
        info->setState(UploadState::Uploaded);
    } else {
        info->setState(UploadState::Failed);
    }
    rec->uploadEnded(succeeded);
    notify(HXSUpdateUploadFileStateNotif, info);
}

}  // namespace sim
