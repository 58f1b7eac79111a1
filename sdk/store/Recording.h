#pragma once
#include "host/HXERecording.h"
#include "sdk/store/EditState.h"
#include "sdk/upload/Upload.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace sdk {

// A recording of the reference host: a clip file and its sidecar. Every edit (trim, commentary,
// upload progress that matters: start, end, failure) is written to the sidecar at once.
// Main thread only, except that confirmModify answers from a thread of its own.
class Recording : public HXERecording, public std::enable_shared_from_this<Recording> {
public:
    static std::shared_ptr<Recording> create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state);

    // Also takes the share screens' thumbnail again from the kept part.
    void trimFromTime(double start, double end) override;
    // The thumbnail: a picture a second into the kept part (upright), at most 480 px wide.
    void refreshThumbnail();
    // The commentary goes beside the sidecar, as "<sidecar name>.comment.caf" (or .mp4, or the
    // extension given), and commentPath() names it there: the recorder writes there, and a file
    // already at `path` is moved in when it lies in the platform's temporary directory, copied
    // otherwise (a copy that fails keeps `path`, with a log line).
    void setComment(HXECommentType type, std::string path) override;
    // Also deletes the commentary file the store kept for it.
    void removeComment() override;
    // Exports the edited clip (trim and commentary, see ClipExporter) on the recording's export
    // queue and answers there with its path, or with an empty path and the reason. With no edit
    // the clip itself is the answer; an export whose edit state is unchanged is reused. Calls
    // queue: one export at a time.
    void confirmModify(ConfirmCallback callback) override;
    // What the host's player should play: the last export while it matches the edits, else the
    // clip itself. Main thread.
    std::string editedClipPath() const;
    // Where this recording's export lives: beside its sidecar in the store's folder.
    std::string exportPath() const;
    // Starts the upload of the clip confirmModify last handed back (the clip itself before
    // that) to the store's server, resuming the one a sidecar remembers; false while one runs,
    // once the clip is uploaded, or when no server is set. Its notices are posted afterwards.
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;
    // Stops a running upload and asks the server to forget it; back to "not uploaded".
    void cancelUpload();
    // Also while an accepted upload waits for the edited clip being made.
    bool isUploading() const { return queuedUpload_.has_value() || (upload_ && upload_->isRunning()); }
    void setUploadConfig(UploadConfig config) { uploadConfig_ = std::move(config); }
    // Whether an edited clip is being made, and why the last one could not be (empty when it
    // was, or before any). Main thread.
    bool isExporting() const { return pendingExports_ > 0; }
    const std::string& exportFailure() const { return exportFailure_; }
    // The last reason an upload failed, for logs and tests.
    const std::string& uploadError() const { return uploadError_; }

    const std::string& sidecarPath() const { return sidecar_; }
    EditState editState() const;
    // Writes the sidecar now; false (and a log line) when it cannot.
    bool save();
    // Empty when the last save reached the disk.
    const std::string& lastSaveError() const { return saveError_; }
    // Every later save fails with `reason` (a sidecar that must not be overwritten).
    void refuseSaves(std::string reason) { refusal_ = std::move(reason); }

    Recording(std::string clip, double duration, std::string sidecar, const EditState& state);
    // Stops a running export (its callback hears of it) and waits for the queue.
    ~Recording() override;

private:
    // Size, change time and inode of `file`: a file written again gets a new one.
    static std::string fileIdentity(const std::string& file);
    // The kept upload (address, offset, id, page) is dropped: the next one starts anew.
    void forgetUpload();
    // Where the commentary of this kind lives (empty for no commentary).
    std::string commentHome(HXECommentType type, const std::string& given) const;
    bool ownsComment(const std::string& path) const;
    std::string sidecar_;
    std::string saveError_;
    std::string refusal_;
    void uploadEnded(bool succeeded, bool cancelled, const std::string& why);
    void notify(const char* name);

    std::shared_ptr<Upload> upload_;
    UploadConfig uploadConfig_;
    std::optional<std::string> uploadURL_;
    std::int64_t uploadOffset_ = 0;
    std::optional<std::string> uploadFile_;  // the identity of the file uploadURL_ is sending
    std::string uploadSource_;  // set on the main thread from confirmModify's answer
    std::string uploadError_;
    std::shared_ptr<std::string> attach_;

    // The export last answered and the edit state it was made for (main thread).
    std::string exported_, exportedKey_;
    // confirmModify calls not yet answered on the main thread, and why the last export failed.
    int pendingExports_ = 0;
    std::string exportFailure_;
    // An upload accepted while the edited clip is being made starts once it is there; it fails
    // when the clip could not be made, rather than sending the unedited one.
    struct QueuedUpload {
        std::string title;
        std::shared_ptr<void> userData;
        std::shared_ptr<HXEUser> user;
    };
    std::optional<QueuedUpload> queuedUpload_;
    bool startUpload(const std::string& title, std::shared_ptr<void> userData, std::shared_ptr<HXEUser> user);
    void startQueuedUpload();
    std::shared_ptr<std::atomic<bool>> stopExport_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<fnd::DispatchQueue> exportQueue_;  // last: joined first on destruction
};

}  // namespace sdk
