#pragma once
#include "host/HXERecording.h"
#include "sim/store/EditState.h"

#include <memory>
#include <string>

namespace sim {

class Upload;

// A recording of the reference host: a clip file and its sidecar. Every edit (trim, commentary,
// upload progress that matters: start, end, failure) is written to the sidecar at once.
// Main thread only, except that confirmModify answers from a thread of its own.
class Recording : public HXERecording, public std::enable_shared_from_this<Recording> {
public:
    static std::shared_ptr<Recording> create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state);

    void trimFromTime(double start, double end) override;
    void setComment(HXECommentType type, std::string path) override;
    void removeComment() override;
    void confirmModify(ConfirmCallback callback) override;
    // Starts the simulated upload; false while one runs or once the clip is uploaded.
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;

    const std::string& sidecarPath() const { return sidecar_; }
    EditState editState() const;
    // Writes the sidecar now; false (and a log line) when it cannot.
    bool save();
    // Empty when the last save reached the disk.
    const std::string& lastSaveError() const { return saveError_; }
    // Every later save fails with `reason` (a sidecar that must not be overwritten).
    void refuseSaves(std::string reason) { refusal_ = std::move(reason); }

    // The upload's end (called by Upload): the clip is no longer editable once uploaded.
    void uploadEnded(bool succeeded);

    Recording(std::string clip, double duration, std::string sidecar, const EditState& state);

private:
    std::string sidecar_;
    std::string saveError_;
    std::string refusal_;
    std::shared_ptr<Upload> upload_;
};

}  // namespace sim
