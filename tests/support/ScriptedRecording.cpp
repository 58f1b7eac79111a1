/*
 * Gives tests a recording they can set up and drive by hand. Setup calls write the state directly,
 * leave no log entry and return the object so that they chain; the overridden operations log first
 * and then read or change that same state. Confirming a modification hands a path and an error
 * text to the callback at once, from another thread, or when the test releases it. Upload steps
 * change the shared upload info before they post a notification, so an observer that reads the
 * info finds the new values.
 */
#include "tests/support/ScriptedRecording.h"

#include <utility>

#include "host/HXSUploadNotifications.h"
#include "platform/foundation/NotificationCenter.h"

namespace testhost {

// The values set in the body belong to the base class, so they cannot go in the initializer list.
ScriptedRecording::ScriptedRecording(std::shared_ptr<CallLog> log) : log_(std::move(log)) {
    duration_ = 30;
    path_ = "/nonexistent/clip.mp4";
    uploadInfo_ = std::make_shared<HXEUploadInfo>();
}

ScriptedRecording::~ScriptedRecording() = default;

ScriptedRecording& ScriptedRecording::lasting(double seconds) {
    duration_ = seconds;
    return *this;
}
ScriptedRecording& ScriptedRecording::atPath(std::string path) {
    path_ = std::move(path);
    return *this;
}
ScriptedRecording& ScriptedRecording::trimmed(double start, double end) {
    hasTrim_ = true;
    trimStart_ = start;
    trimEnd_ = end;
    return *this;
}
ScriptedRecording& ScriptedRecording::withComment(HXECommentType type, std::string path) {
    std::lock_guard lock(commentMutex_);
    commentType_ = type;
    commentPath_ = std::move(path);
    return *this;
}
ScriptedRecording& ScriptedRecording::notEditable() {
    editable_ = false;
    return *this;
}
// After this, titled and inUploadState change nothing, and uploadPrepares posts with a null
// object. The other upload steps write through the info, so they need it present.
ScriptedRecording& ScriptedRecording::withoutUploadInfo() {
    uploadInfo_.reset();
    return *this;
}
ScriptedRecording& ScriptedRecording::titled(std::optional<std::string> title) {
    if (uploadInfo_) uploadInfo_->setTitle(std::move(title));
    return *this;
}
ScriptedRecording& ScriptedRecording::inUploadState(UploadState state) {
    if (uploadInfo_) uploadInfo_->setState(state);
    return *this;
}
ScriptedRecording& ScriptedRecording::refusingUploads() {
    acceptsUploads_ = false;
    return *this;
}
ScriptedRecording& ScriptedRecording::confirming(Confirm mode) {
    confirm_ = mode;
    return *this;
}
ScriptedRecording& ScriptedRecording::confirmingWithPath(std::string path) {
    confirmPath_ = std::move(path);
    return *this;
}
ScriptedRecording& ScriptedRecording::failingToConfirm(std::string why) {
    // The empty string must be set, not left out: an unset confirmPath_ falls back to path_, and
    // the callback would get the clip's path along with the error.
    confirmPath_ = std::string();
    confirmError_ = std::move(why);
    return *this;
}

// The path and error are copied before the thread starts, so it reads no members. Because of the
// join, a callback that waits for the calling thread would never finish.
void ScriptedRecording::runOnThread(ConfirmCallback cb) {
    std::string p = confirmPath_.value_or(path_);
    std::thread t([cb = std::move(cb), p, why = confirmError_] { cb(p, why); });
    t.join();
}

bool ScriptedRecording::completeConfirmModify() {
    if (!held_) return false;
    // held_ is emptied before the callback runs, so a callback that calls confirmModify again can
    // have its new callback held. Path and error are read now, not when confirmModify was called.
    runOnThread(std::exchange(held_, nullptr));
    return true;
}

void ScriptedRecording::post(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name, uploadInfo_);
}

void ScriptedRecording::uploadPrepares() { post(HXSPrepareUploadFileNotif); }

void ScriptedRecording::uploadProgresses(std::int64_t loaded, std::int64_t total) {
    uploadInfo_->setState(UploadState::Uploading);
    uploadInfo_->setLoadBytes(loaded);
    uploadInfo_->setTotalBytes(total);
    post(HXSUpdateUploadFileStateNotif);
}

void ScriptedRecording::uploadCompletes(std::string videoId, std::optional<std::string> pageURL) {
    uploadInfo_->setState(UploadState::Uploaded);
    // The loaded count takes the last total: after uploadProgresses(50, 100) it goes from 50 to
    // 100.
    uploadInfo_->setLoadBytes(uploadInfo_->totalBytes());
    uploadInfo_->setVideoId(std::move(videoId));
    uploadInfo_->setVideoPageURL(std::move(pageURL));
    editable_ = false;
    post(HXSUpdateUploadFileStateNotif);
}

void ScriptedRecording::uploadFails() {
    uploadInfo_->setState(UploadState::Failed);
    post(HXSUpdateUploadFileStateNotif);
}

bool ScriptedRecording::editable() const {
    log_->query("recording.editable");
    return editable_;
}
std::string ScriptedRecording::path() const {
    log_->query("recording.path");
    return path_;
}
double ScriptedRecording::duration() const {
    log_->query("recording.duration");
    return duration_;
}
bool ScriptedRecording::hasTrim() const {
    log_->query("recording.hasTrim");
    return hasTrim_;
}
double ScriptedRecording::trimStart() const {
    log_->query("recording.trimStart");
    return trimStart_;
}
double ScriptedRecording::trimEnd() const {
    log_->query("recording.trimEnd");
    return trimEnd_;
}
void ScriptedRecording::trimFromTime(double start, double end) {
    log_->command(call("recording.trimFromTime", start, end));
    HXERecording::trimFromTime(start, end);
}
HXECommentType ScriptedRecording::commentType() const {
    log_->query("recording.commentType");
    std::lock_guard lock(commentMutex_);
    return commentType_;
}
std::string ScriptedRecording::commentPath() const {
    log_->query("recording.commentPath");
    std::lock_guard lock(commentMutex_);
    return commentPath_;
}
void ScriptedRecording::setComment(HXECommentType type, std::string path) {
    log_->command(call("recording.setComment", type, path));
    // The mutex is not recursive, so the base method must not reach commentType() or commentPath()
    // while it is held.
    std::lock_guard lock(commentMutex_);
    HXERecording::setComment(type, std::move(path));
}
void ScriptedRecording::removeComment() {
    log_->command("recording.removeComment");
    std::lock_guard lock(commentMutex_);
    HXERecording::removeComment();
}

void ScriptedRecording::confirmModify(ConfirmCallback callback) {
    log_->command("recording.confirmModify");
    if (!callback) return;
    switch (confirm_) {
        case Confirm::Immediately:
            callback(confirmPath_.value_or(path_), confirmError_);
            break;
        case Confirm::OnAnotherThread:
            runOnThread(std::move(callback));
            break;
        case Confirm::Held:
            // A second call before completeConfirmModify() replaces the callback held from the
            // first, which then never runs.
            held_ = std::move(callback);
            break;
    }
}

bool ScriptedRecording::uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                        std::shared_ptr<HXEUser> user) {
    log_->command(call("recording.uploadWithTitle", title));
    // A refused upload is logged too, but lastUpload_ and the upload state keep their earlier
    // values.
    if (!acceptsUploads_) return false;
    lastUpload_ = UploadRequest{title, std::move(userData), std::move(user)};
    if (uploadInfo_) uploadInfo_->setState(UploadState::Uploading);
    return true;
}

std::shared_ptr<HXEUploadInfo> ScriptedRecording::uploadInfo() const {
    log_->query("recording.uploadInfo");
    return uploadInfo_;
}

}  // namespace testhost
