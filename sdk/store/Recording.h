#pragma once
#include "host/HXERecording.h"
#include "sdk/store/EditState.h"
#include "sdk/store/RecordingShare.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sdk {

// A recording of the reference host: a clip file and its sidecar. Every edit (trim, commentary,
// upload progress that matters: start, end, failure) is written to the sidecar at once. Making
// the edited clip and uploading it are its share session's. Main thread only.
class Recording : public HXERecording, public std::enable_shared_from_this<Recording> {
public:
    // `game` names the game in the clip's note (gameNote).
    static std::shared_ptr<Recording> create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state, const std::string& game);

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
    // Handed to the recording's share session (ShareSession): without one, confirmModify
    // answers an empty path with the reason and uploadWithTitle refuses, with a log line.
    void confirmModify(ConfirmCallback callback) override;
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;
    // The recording owns its share session, which is made from above the store.
    void setShare(std::shared_ptr<RecordingShare> share) { share_ = std::move(share); }
    RecordingShare* share() const { return share_.get(); }

    // Where this recording's export lives: beside its sidecar in the store's folder.
    std::string exportPath() const;
    // Where a started upload lives on its server, how much of it the server acknowledged and
    // which file it sends (size, change time and inode), kept in the sidecar so that a later
    // run resumes it.
    struct UploadResume {
        std::optional<std::string> url;
        std::int64_t offset = 0;
        std::optional<std::string> file;
    };
    UploadResume& uploadResume() { return resume_; }
    // False once the clip is uploaded.
    void setEditable(bool editable) { editable_ = editable; }
    // The game's own note on the clip, which the upload carries as the attach data:
    // "game=<game>;clip=<the clip's name without extension>".
    const std::shared_ptr<std::string>& gameNote() const { return attach_; }

    const std::string& sidecarPath() const { return sidecar_; }
    EditState editState() const;
    // Writes the sidecar now; false (and a log line) when it cannot.
    bool save();
    // Empty when the last save reached the disk.
    const std::string& lastSaveError() const { return saveError_; }
    // Every later save fails with `reason` (a sidecar that must not be overwritten).
    void refuseSaves(std::string reason) { refusal_ = std::move(reason); }

    Recording(std::string clip, double duration, std::string sidecar, const EditState& state, const std::string& game);
    // Lets the share session go first: it stops a running export and waits for it.
    ~Recording() override;

private:
    // Where the commentary of this kind lives (empty for no commentary).
    std::string commentHome(HXECommentType type, const std::string& given) const;
    bool ownsComment(const std::string& path) const;
    std::string sidecar_;
    std::string saveError_;
    std::string refusal_;
    UploadResume resume_;
    std::shared_ptr<std::string> attach_;
    std::shared_ptr<RecordingShare> share_;
};

}  // namespace sdk
