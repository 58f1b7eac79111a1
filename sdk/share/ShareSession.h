#pragma once
#include "sdk/store/RecordingShare.h"
#include "sdk/upload/Upload.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchQueue;
}

namespace sdk {

class GrowingFile;
class Recording;

// A recording's share session: confirmModify's export of the edited clip (trim and commentary,
// see ClipExporter) and uploadWithTitle's resumable upload of it, with the upload's notices.
// The recording owns it and keeps what must outlive a run (the upload's address and offset) in
// its sidecar. Main thread only, except that confirmModify answers from a queue of its own.
class ShareSession : public RecordingShare, public std::enable_shared_from_this<ShareSession> {
public:
    // Gives `recording` a session that uploads to `config`'s server (none set: uploads are
    // refused); the recording owns it from then on. A session it had goes (after its export).
    static std::shared_ptr<ShareSession> attach(const std::shared_ptr<Recording>& recording, UploadConfig config);
    // The session attached to `recording`, if any.
    static ShareSession* of(const Recording& recording);

    // Exports on the session's queue and answers there with the edited clip's path, or with an
    // empty path and the reason. With no edit the clip itself is the answer; an export whose
    // edit state is unchanged is reused. Calls queue: one export at a time.
    void confirmModify(HXERecording::ConfirmCallback callback) override;
    // The editor's OK (its trim) starts the edited clip's export in the background on the same
    // queue, so that confirmModify waits for it or finds it made; edits changed again stop it
    // and start another. A stopped export leaves nothing behind. It is written front to back,
    // so that an upload asked for meanwhile sends it as it grows.
    void editsChanged() override;
    // What the host's player should play: the last export while it matches the edits, else the
    // clip itself. Main thread.
    std::string editedClipPath() const;
    // Starts the upload of the clip confirmModify last handed back (the clip itself before
    // that), resuming the one the sidecar remembers; false while one runs, once the clip is
    // uploaded, or when no server is set. Its notices are posted afterwards. While the export
    // begun at OK for the current edits is being written, the upload sends it as it grows.
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;
    // Stops a running upload and asks the server to forget it; back to "not uploaded".
    void cancelUpload();
    // Also while an accepted upload waits for the edited clip being made.
    bool isUploading() const { return queuedUpload_.has_value() || (upload_ && upload_->isRunning()); }
    void setUploadConfig(UploadConfig config) { uploadConfig_ = std::move(config); }
    // Its uplinkBytesPerSecond is what the last upload measured, for the host to keep.
    const UploadConfig& uploadConfig() const { return uploadConfig_; }
    // Told (main thread) what an upload measured, after the session has taken it.
    void setUplinkMeasuredHandler(std::function<void(double bytesPerSecond)> h) { onMeasured_ = std::move(h); }
    // Whether an edited clip is being made, and why the last one could not be (empty when it
    // was, or before any). Main thread.
    bool isExporting() const { return pendingExports_ > 0; }
    const std::string& exportFailure() const { return exportFailure_; }
    // Whether the export begun at OK, for the current edits, is written whole (an upload asked
    // for now sends it as a finished file). Main thread.
    bool exportBegunAtOKIsMade() const;
    // The last reason an upload failed, for logs and tests.
    const std::string& uploadError() const { return uploadError_; }

    ShareSession(const std::shared_ptr<Recording>& recording, UploadConfig config);
    // Stops a running export (its callback hears of it) and waits for the queue.
    ~ShareSession() override;

private:
    // Size, change time and inode of `file`: a file written again gets a new one.
    static std::string fileIdentity(const std::string& file);
    // The kept upload (address, offset, id, page) is dropped: the next one starts anew.
    void forgetUpload(Recording& r);
    void uploadEnded(bool succeeded, bool cancelled, const std::string& why);
    void notify(const char* name);
    bool startUpload(const std::string& title, std::shared_ptr<void> userData, std::shared_ptr<HXEUser> user);
    // Whether an upload now would send the export begun at OK as it is written: it is still
    // being written, for the current edits.
    bool followsExport(const Recording& r) const;
    // The export begun at OK, for the current edits, when it has been written whole.
    std::optional<std::string> aheadExportMade(const Recording& r) const;
    void aheadEnded(const std::shared_ptr<GrowingFile>& file, const std::string& output);
    // The upload of the export begun at OK, as it is written.
    void followExport(const std::string& title, std::shared_ptr<void> userData);
    // The metadata and reports an upload of `file` (by name) sends and hears.
    std::map<std::string, std::string> metadataFor(const std::string& title, const std::string& file);
    Upload::Events uploadEvents();
    void startQueuedUpload();

    std::weak_ptr<Recording> recording_;
    std::shared_ptr<Upload> upload_;
    UploadConfig uploadConfig_;
    std::string uploadSource_;  // set on the main thread from confirmModify's answer
    std::string uploadError_;
    std::function<void(double)> onMeasured_;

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
    std::shared_ptr<std::atomic<bool>> stopExport_ = std::make_shared<std::atomic<bool>>(false);
    // The background export's own stop and the edit state it makes (main thread).
    std::shared_ptr<std::atomic<bool>> stopAhead_;
    std::string aheadKey_;
    // The background export's file as it is written, and whether the running upload sends it.
    std::shared_ptr<GrowingFile> aheadFile_;
    bool encodesWhole_ = false;  // the edits' pictures are encoded again, for the uplink
    bool followsAhead_ = false;
    std::optional<QueuedUpload> followed_;  // what it was asked with, should it fall back
    void ensureQueue();
    std::shared_ptr<fnd::DispatchQueue> exportQueue_;  // last: joined first on destruction
};

}  // namespace sdk
