#pragma once
#include "host/HXERecording.h"
#include "tests/support/CallLog.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace testhost {

// A recording whose facts the test sets and whose upload the test drives. Every operation is
// logged as "recording.<name>" (reads as queries).
//
//   auto clip = host->recording();                       // 30 s, not trimmed, no commentary
//   clip->lasting(12).trimmed(2.5, 10).withComment(HXECommentTypeAudio, "/tmp/c.caf");
//   clip->uploadPrepares(); clip->uploadProgresses(50, 100); clip->uploadCompletes("v1", "http://v/1");
class ScriptedRecording : public HXERecording {
public:
    // How confirmModify calls back.
    enum class Confirm {
        OnAnotherThread,  // on a fresh thread, joined before confirmModify returns (default)
        Immediately,      // on the calling thread, inside confirmModify
        Held,             // only when the test calls completeConfirmModify()
    };

    explicit ScriptedRecording(std::shared_ptr<CallLog> log);
    ~ScriptedRecording() override;

    // --- the test's script ---------------------------------------------------------------------
    ScriptedRecording& lasting(double seconds);
    ScriptedRecording& atPath(std::string path);
    ScriptedRecording& trimmed(double start, double end);
    ScriptedRecording& withComment(HXECommentType type, std::string path);
    ScriptedRecording& notEditable();
    ScriptedRecording& withoutUploadInfo();
    ScriptedRecording& titled(std::optional<std::string> title);
    ScriptedRecording& inUploadState(UploadState state);
    ScriptedRecording& refusingUploads();
    ScriptedRecording& confirming(Confirm mode);
    // The path confirmModify reports (the clip's path by default).
    ScriptedRecording& confirmingWithPath(std::string path);
    // confirmModify answers with no path and this reason, as a failed export does.
    ScriptedRecording& failingToConfirm(std::string why);

    // Runs a held confirmModify callback on another thread and joins it; false if none is held.
    bool completeConfirmModify();

    // Upload progress as the host would report it: each sets the upload info and posts the
    // notification on the main thread, with the upload info as object.
    void uploadPrepares();
    void uploadProgresses(std::int64_t loaded, std::int64_t total);
    void uploadCompletes(std::string videoId, std::optional<std::string> pageURL);
    void uploadFails();

    // What the last accepted upload was asked with.
    struct UploadRequest {
        std::string title;
        std::shared_ptr<void> userData;
        std::shared_ptr<HXEUser> user;
    };
    const std::optional<UploadRequest>& lastUpload() const { return lastUpload_; }

    // --- HXERecording ---------------------------------------------------------------------------
    bool editable() const override;
    std::string path() const override;
    double duration() const override;
    bool hasTrim() const override;
    double trimStart() const override;
    double trimEnd() const override;
    void trimFromTime(double start, double end) override;
    HXECommentType commentType() const override;
    std::string commentPath() const override;
    void setComment(HXECommentType type, std::string path) override;
    void removeComment() override;
    void confirmModify(ConfirmCallback callback) override;
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;
    std::shared_ptr<HXEUploadInfo> uploadInfo() const override;

private:
    void post(const char* name);
    void runOnThread(ConfirmCallback cb);

    std::shared_ptr<CallLog> log_;
    // The commentary is changed on the editor's commentary queue and read on the main thread.
    mutable std::mutex commentMutex_;
    Confirm confirm_ = Confirm::OnAnotherThread;
    std::optional<std::string> confirmPath_;
    std::string confirmError_;
    ConfirmCallback held_;
    bool acceptsUploads_ = true;
    std::optional<UploadRequest> lastUpload_;
};

}  // namespace testhost
