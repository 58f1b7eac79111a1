/*
 * Keeps one clip's trim, commentary and upload progress in memory and mirrors them to a JSON
 * sidecar. The constructor unpacks an EditState into fields and `editState` packs them again, so a
 * value missing from either side is lost between runs. The edit methods change the fields through
 * the base class first and then call `save`, which reads those fields. File names for the export
 * and the commentary are both derived from the sidecar's path. Making and sending the edited clip
 * is passed to `share_`, which may be absent.
 */
#include "sdk/store/Recording.h"

#include "sdk/store/ContainedPath.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/store/ClipLock.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <filesystem>

namespace sdk {

namespace fs = std::filesystem;

std::shared_ptr<Recording> Recording::create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state, const std::string& game) {
    return std::make_shared<Recording>(std::move(clip), duration, std::move(sidecar), state, game);
}

Recording::Recording(std::string clip, double duration, std::string sidecar, const EditState& state,
                     const std::string& game)
    : sidecar_(std::move(sidecar)) {
    path_ = std::move(clip);
    duration_ = duration;
    // A trim counts only with both ends present; a state holding just one of them loads as
    // untrimmed.
    if (state.trimStart && state.trimEnd) {
        hasTrim_ = true;
        trimStart_ = *state.trimStart;
        trimEnd_ = *state.trimEnd;
    }
    if (state.commentType == HXECommentTypeVideo || state.commentType == HXECommentTypeAudio) {
        commentType_ = state.commentType;
        commentPath_ = state.commentPath;
    }
    uploadInfo_ = std::make_shared<HXEUploadInfo>();
    uploadInfo_->setTitle(state.upload.title);
    // An upload that was running when the last run ended did not finish: it failed.
    const auto st = static_cast<UploadState>(state.upload.state);
    uploadInfo_->setState(st == UploadState::Uploading ? UploadState::Failed : st);
    // The size on disk wins over the stored total, which serves only when the file's size cannot
    // be had.
    const auto size = fnd::FileManager::defaultManager().fileSizeAtPath(path_);
    uploadInfo_->setTotalBytes(size ? static_cast<std::int64_t>(*size) : state.upload.totalBytes);
    // A finished upload shows as complete. Otherwise progress is capped by the total just set: 900
    // bytes stored against a file that is now 600 bytes gives 600.
    uploadInfo_->setLoadBytes(st == UploadState::Uploaded ? uploadInfo_->totalBytes()
                                                          : std::min(state.upload.loadBytes, uploadInfo_->totalBytes()));
    uploadInfo_->setVideoId(state.upload.videoId);
    uploadInfo_->setVideoPageURL(state.upload.videoPageURL);
    editable_ = uploadInfo_->state() != UploadState::Uploaded;
    resume_ = {state.upload.uploadURL, state.upload.uploadOffset, state.upload.uploadFile};
    // The game's own note on the clip, which the upload carries as the attach data.
    attach_ = std::make_shared<std::string>("game=" + game + ";clip=" + fs::path(path_).stem().string());
    uploadInfo_->setAttachData(attach_);
}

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
        s.upload.uploadURL = resume_.url;
        // Capped so that the sidecar never records more acknowledged bytes than the total written
        // beside it.
        s.upload.uploadOffset = std::min(resume_.offset, s.upload.totalBytes);
        s.upload.uploadFile = resume_.file;
    }
    return s;
}

bool Recording::save() {
    // A refusal set through `refuseSaves` skips both the lock and the write, so the sidecar on
    // disk stays untouched while the edits live on in memory.
    std::string error = refusal_;
    if (error.empty()) {
        // Held across the write, since `recordingForClip` takes the same lock while it reads, or
        // moves aside, this sidecar.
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
    save();
    refreshThumbnail();
    if (share_) share_->editsChanged();
}

void Recording::refreshThumbnail() {
    // A second into the kept part, past a fade-in; the middle of a clip shorter than two seconds.
    auto gen = av::AssetImageGenerator::assetImageGeneratorWithAsset(
        av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path_)));
    // Returning early here or below leaves the previous thumbnail in place.
    if (!gen) return;
    gen->setAppliesPreferredTrackTransform(true);
    // Kept part 10 to 20 s: min(11, 15) takes 11 s. Kept part 10 to 11 s: min(11, 10.5) takes 10.5
    // s, so the moment stays inside the trim. An untrimmed clip of 1.2 s gives 0.6 s.
    const double at = hasTrim_ ? std::min(trimStart_ + 1, (trimStart_ + trimEnd_) / 2) : std::min(1.0, duration_ / 2);
    auto frame = gen->copyCGImageAtTime(av::MediaTimeMake(fnd::saturatingCast<std::int64_t>(at * 600), 600), nullptr);
    if (!frame) return;
    const ui::Size size = frame->size();
    // Only ever shrinks, with one factor for both sides: 1920x1080 gives 0.25 and so 480x270,
    // while a 320 px wide frame keeps its size.
    const double k = size.width > 480 ? 480 / size.width : 1;
    auto small = frame->scaledToSize({size.width * k, size.height * k});
    uploadInfo_->setThumbImage(small ? small : frame);
}

std::string Recording::commentHome(HXECommentType type, const std::string& given) const {
    if (sidecar_.empty() || (type != HXECommentTypeAudio && type != HXECommentTypeVideo)) return "";
    std::string base = exportPath();
    // Relies on `exportPath` ending in exactly this suffix; change the two together. "a.json"
    // becomes "a.edited.mp4", then "a", then "a.comment.caf".
    base.resize(base.size() - std::string_view(".edited.mp4").size());
    std::string ext = fs::path(given).extension().string();
    // The length includes the dot, so an extension of up to seven characters after it is kept and
    // a longer one gives way to the default.
    if (ext.empty() || ext.size() > 8) ext = type == HXECommentTypeAudio ? ".caf" : ".mp4";
    return base + ".comment" + ext;
}

bool Recording::ownsComment(const std::string& path) const {
    // The kind only picks the extension when the name has none, so either kind's home serves.
    return !path.empty() && path == commentHome(HXECommentTypeAudio, path);
}

void Recording::setComment(HXECommentType type, std::string path) {
    // The commentary is kept beside the sidecar: a shared folder's fixed name would be written
    // over by the next recording, of this process or another.
    const std::string home = commentHome(type, path);
    // Home is empty without a sidecar or for a kind that is neither audio nor video. When `path`
    // already is the home, as on reloading a stored commentary, there is nothing to move, and the
    // removal below must not reach it.
    if (!home.empty() && home != path) {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
            // A finished file: ours to take when it lies in our temporary folder, else a copy.
            const bool ours = !ContainedPath::resolveWithin(path, {fnd::temporaryDirectory()}).empty();
            // The comma expression yields the rename's error code, so a rename that fails, for
            // instance across file systems, falls through to the copy.
            if (!ours || (fs::rename(path, home, ec), ec)) {
                ec.clear();
                fs::copy_file(path, home, fs::copy_options::overwrite_existing, ec);
                if (!ec && ours) fs::remove(path, ec);
            }
            if (ec) {
                fnd::Log::write("recording: the commentary " + path + " stays where it is: cannot take it to " + home +
                                " (" + ec.message() + ")");
                HXERecording::setComment(type, std::move(path));
                save();
                return;
            }
        } else {
            // The recorder is about to write it there; an older commentary must not stand in.
            fs::remove(home, ec);
        }
        path = home;
    }
    HXERecording::setComment(type, std::move(path));
    save();
}

void Recording::removeComment() {
    // Copied before the base class drops the commentary, because the path is still needed for the
    // deletion at the end.
    const std::string old = commentPath_;
    HXERecording::removeComment();
    save();
    if (share_) share_->editsChanged();
    // Only a file the store keeps for this recording goes; one the host handed in stays.
    std::error_code ec;
    // Deleted after the save, so that a run ending in between leaves a stray file rather than a
    // stored state naming a missing one.
    if (ownsComment(old)) fs::remove(old, ec);
}

// The body runs while every member and the base class are still whole, so a session destroyed here
// can still use them.
Recording::~Recording() { share_.reset(); }

std::string Recording::exportPath() const {
    std::string base = sidecar_;
    // "x/clip-1a.json" gives "x/clip-1a.edited.mp4"; a name without the ending is used whole.
    // `RecordingStore::pruneClips` finds these files by the sidecar's stem plus a dot, so names
    // built here must keep that prefix.
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0) base.resize(base.size() - 5);
    return base + ".edited.mp4";
}

void Recording::confirmModify(ConfirmCallback callback) {
    // Without a callback nothing is started, even when a session exists.
    if (!callback) return;
    if (share_) return share_->confirmModify(std::move(callback));
    fnd::Log::write("recording: no share session; the edited clip is not made");
    // Called before this method returns, so a caller must be ready for the answer at once.
    callback("", "this recording has no share session");
}

bool Recording::uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                std::shared_ptr<HXEUser> user) {
    if (share_) return share_->uploadWithTitle(title, std::move(userData), std::move(user));
    fnd::Log::write("recording: no share session; the upload is refused");
    return false;
}

}  // namespace sdk
