#pragma once
#include "host/HXECommentType.h"
#include "host/HXEUploadInfo.h"
#include "host/HXEUser.h"

#include <functional>
#include <memory>
#include <string>

// One recorded clip, as the host keeps it. The base class holds the clip's facts; a host
// derives from it to store them its own way and to implement the two operations that need the
// host's machinery (finishing pending edits, uploading). Main thread only, except that
// confirmModify's callback may arrive on any thread.
class HXERecording {
public:
    // (path of the clip's video file, a second text the components ignore)
    using ConfirmCallback = std::function<void(std::string path, std::string detail)>;

    virtual ~HXERecording() = default;

    // False once the clip has been uploaded.
    virtual bool editable() const { return editable_; }
    virtual std::string path() const { return path_; }
    virtual double duration() const { return duration_; }

    virtual bool hasTrim() const { return hasTrim_; }
    virtual double trimStart() const { return trimStart_; }
    virtual double trimEnd() const { return trimEnd_; }
    // Stores the trim; afterwards hasTrim is true.
    virtual void trimFromTime(double start, double end);

    virtual HXECommentType commentType() const { return commentType_; }
    virtual std::string commentPath() const { return commentPath_; }
    virtual void setComment(HXECommentType type, std::string path);
    virtual void removeComment();

    // Finishes pending edits and calls back, possibly on another thread, with the clip's path.
    virtual void confirmModify(ConfirmCallback callback) = 0;
    // True when the upload has started; HXSPrepareUploadFileNotif and
    // HXSUpdateUploadFileStateNotif follow.
    virtual bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                 std::shared_ptr<HXEUser> user) = 0;
    virtual std::shared_ptr<HXEUploadInfo> uploadInfo() const { return uploadInfo_; }

protected:
    bool editable_ = true;
    std::string path_;
    double duration_ = 0;
    bool hasTrim_ = false;
    double trimStart_ = 0, trimEnd_ = 0;
    HXECommentType commentType_ = HXECommentTypeNone;
    std::string commentPath_;
    std::shared_ptr<HXEUploadInfo> uploadInfo_;
};
