/*
 * Holds a clip's edits and upload state in memory and mirrors them in the sidecar. The constructor
 * restores them from an EditState, editState() gathers them back into one, and save() writes that
 * under a lock. Each edit method lets the base class change the fields first and saves afterwards,
 * so the sidecar receives the new values. An upload starts in uploadWithTitle and reports back
 * through uploadEnded.
 */
#include "sim/store/Recording.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "sim/store/AtomicFile.h"
#include "sim/store/ClipLock.h"
#include "sim/upload/Upload.h"

#include <algorithm>

namespace sim {

std::shared_ptr<Recording> Recording::create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state) {
    return std::make_shared<Recording>(std::move(clip), duration, std::move(sidecar), state);
}

Recording::Recording(std::string clip, double duration, std::string sidecar, const EditState& state)
    : sidecar_(std::move(sidecar)) {
    path_ = std::move(clip);
    duration_ = duration;
    // A trim needs both ends; a state with only one of them is loaded as untrimmed.
    if (state.trimStart && state.trimEnd) {
        hasTrim_ = true;
        trimStart_ = *state.trimStart;
        trimEnd_ = *state.trimEnd;
    }
    // Any other comment type leaves the base class defaults, and its path is ignored.
    if (state.commentType == HXECommentTypeVideo || state.commentType == HXECommentTypeAudio) {
        commentType_ = state.commentType;
        commentPath_ = state.commentPath;
    }
    uploadInfo_ = std::make_shared<HXEUploadInfo>();
    uploadInfo_->setTitle(state.upload.title);
    // An upload that was running when the last run ended did not finish: it failed.
    const auto st = static_cast<UploadState>(state.upload.state);
    // The code below still tests st, the stored state, which differs from the state set here only
    // for an interrupted upload.
    uploadInfo_->setState(st == UploadState::Uploading ? UploadState::Failed : st);
    // The clip's present size wins over the stored total, which serves only when the size cannot
    // be had.
    const auto size = fnd::FileManager::defaultManager().fileSizeAtPath(path_);
    uploadInfo_->setTotalBytes(size ? static_cast<std::int64_t>(*size) : state.upload.totalBytes);
    // A finished upload shows as full. Otherwise progress is capped at the total: 900 stored bytes
    // for a clip that now has 600 become 600.
    uploadInfo_->setLoadBytes(st == UploadState::Uploaded ? uploadInfo_->totalBytes()
                                                          : std::min(state.upload.loadBytes, uploadInfo_->totalBytes()));
    uploadInfo_->setVideoId(state.upload.videoId);
    uploadInfo_->setVideoPageURL(state.upload.videoPageURL);
    editable_ = uploadInfo_->state() != UploadState::Uploaded;
}

// The counterpart of the constructor: a missing trim or commentary stays unset, so saving and
// loading again gives the same edits.
EditState Recording::editState() const {
    EditState s;
    s.clip = path_;
    if (hasTrim_) {
        s.trimStart = trimStart_;
        s.trimEnd = trimEnd_;
    }
    if (commentType_ == HXECommentTypeVideo || commentType_ == HXECommentTypeAudio) {
        s.commentType = commentType_;
        s.commentPath = commentPath_;
    }
    if (uploadInfo_) {
        s.upload.title = uploadInfo_->title();
        s.upload.state = static_cast<std::int32_t>(uploadInfo_->state());
        s.upload.loadBytes = uploadInfo_->loadBytes();
        s.upload.totalBytes = uploadInfo_->totalBytes();
        s.upload.videoId = uploadInfo_->videoId();
        s.upload.videoPageURL = uploadInfo_->videoPageURL();
    }
    return s;
}

bool Recording::save() {
    // A refusal counts as an error from the outset, so neither the lock nor the sidecar is
    // touched.
    std::string error = refusal_;
    if (error.empty()) {
        // Held across the whole write because AtomicFile uses one fixed temporary name per path.
        // The lock is released at the end of this block, before a failure is logged.
        ClipLock lock(sidecar_);
        if (!lock.locked()) {
            error = lock.error();
        } else if (AtomicFile::write(sidecar_, editState().toJson(), &error)) {
            saveError_.clear();
            return true;
        }
    }
    saveError_ = error;
    fnd::Log::write("recording store: the edit state was not saved (" + error + ")");
    return false;
}

void Recording::trimFromTime(double start, double end) {
    HXERecording::trimFromTime(start, end);
    // The edit stays in memory even when the save fails; the caller can learn of that through
    // lastSaveError().
    save();
}

void Recording::setComment(HXECommentType type, std::string path) {
    HXERecording::setComment(type, std::move(path));
    save();
}

void Recording::removeComment() {
    HXERecording::removeComment();
    save();
}

void Recording::confirmModify(ConfirmCallback callback) {
    if (!callback) return;
    // The edits are already on disk; the answer still comes from another thread, as a host
    // that re-encodes the clip would give it.
    auto thread = fnd::Thread::create([path = path_, callback = std::move(callback)](fnd::Thread&) {
        // Runs with its own copies of the path and the callback, so it does not touch the
        // Recording, which may be gone by then.
        callback(path, "");
    });
    thread->start();
}

bool Recording::uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                std::shared_ptr<HXEUser> user) {
    // A failed upload passes this test once it has stopped running, so it can be tried again.
    if ((upload_ && upload_->isRunning()) || uploadInfo_->state() == UploadState::Uploaded) return false;
    uploadInfo_->setTitle(title);
    uploadInfo_->setAttachData(std::move(userData));
    // shared_from_this() needs an object already owned by a shared_ptr, which is why recordings
    // are made with create().
    upload_ = Upload::start(shared_from_this());
    return upload_ != nullptr;
}

// Saves after success and failure alike. The upload info must already hold its final state, since
// save() writes whatever is there; a failed clip stays editable.
void Recording::uploadEnded(bool succeeded) {
    if (succeeded) editable_ = false;
    save();
}

}  // namespace sim
