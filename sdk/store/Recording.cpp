#include "sdk/store/Recording.h"

#include "platform/foundation/CheckedCast.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/store/ClipLock.h"
#include "sdk/upload/Upload.h"
#include "host/HXSUploadNotifications.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace sdk {

namespace fs = std::filesystem;

std::shared_ptr<Recording> Recording::create(std::string clip, double duration, std::string sidecar,
                                             const EditState& state) {
    return std::make_shared<Recording>(std::move(clip), duration, std::move(sidecar), state);
}

Recording::Recording(std::string clip, double duration, std::string sidecar, const EditState& state)
    : sidecar_(std::move(sidecar)) {
    path_ = std::move(clip);
    duration_ = duration;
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
    const auto size = fnd::FileManager::defaultManager().fileSizeAtPath(path_);
    uploadInfo_->setTotalBytes(size ? static_cast<std::int64_t>(*size) : state.upload.totalBytes);
    uploadInfo_->setLoadBytes(st == UploadState::Uploaded ? uploadInfo_->totalBytes()
                                                          : std::min(state.upload.loadBytes, uploadInfo_->totalBytes()));
    uploadInfo_->setVideoId(state.upload.videoId);
    uploadInfo_->setVideoPageURL(state.upload.videoPageURL);
    editable_ = uploadInfo_->state() != UploadState::Uploaded;
    uploadURL_ = state.upload.uploadURL;
    uploadOffset_ = state.upload.uploadOffset;
    uploadFile_ = state.upload.uploadFile;
    // The game's own note on the clip, which the upload carries as the attach data.
    attach_ = std::make_shared<std::string>("game=hovrex-sample;clip=" + fs::path(path_).stem().string());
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
        s.upload.uploadURL = uploadURL_;
        s.upload.uploadOffset = std::min(uploadOffset_, s.upload.totalBytes);
        s.upload.uploadFile = uploadFile_;
    }
    return s;
}

bool Recording::save() {
    std::string error = refusal_;
    if (error.empty()) {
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
}

void Recording::refreshThumbnail() {
    // A second into the kept part, past a fade-in; the middle of a clip shorter than two seconds.
    auto gen = av::AssetImageGenerator::assetImageGeneratorWithAsset(
        av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path_)));
    if (!gen) return;
    gen->setAppliesPreferredTrackTransform(true);
    const double at = hasTrim_ ? std::min(trimStart_ + 1, (trimStart_ + trimEnd_) / 2) : std::min(1.0, duration_ / 2);
    auto frame = gen->copyCGImageAtTime(av::MediaTimeMake(fnd::saturatingCast<std::int64_t>(at * 600), 600), nullptr);
    if (!frame) return;
    const ui::Size size = frame->size();
    const double k = size.width > 480 ? 480 / size.width : 1;
    auto small = frame->scaledToSize({size.width * k, size.height * k});
    uploadInfo_->setThumbImage(small ? small : frame);
}

std::string Recording::commentHome(HXECommentType type, const std::string& given) const {
    if (sidecar_.empty() || (type != HXECommentTypeAudio && type != HXECommentTypeVideo)) return "";
    std::string base = exportPath();
    base.resize(base.size() - std::string_view(".edited.mp4").size());
    std::string ext = fs::path(given).extension().string();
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
    if (!home.empty() && home != path) {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
            // A finished file: ours to take when it lies in our temporary folder, else a copy.
            const std::string tmp = fnd::temporaryDirectory();
            const bool ours = path.compare(0, tmp.size(), tmp) == 0;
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
    const std::string old = commentPath_;
    HXERecording::removeComment();
    save();
    // Only a file the store keeps for this recording goes; one the host handed in stays.
    std::error_code ec;
    if (ownsComment(old)) fs::remove(old, ec);
}

Recording::~Recording() {
    stopExport_->store(true);
    exportQueue_.reset();  // joins the worker once the stopped export has answered
}

std::string Recording::exportPath() const {
    std::string base = sidecar_;
    if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0) base.resize(base.size() - 5);
    return base + ".edited.mp4";
}

namespace {

ClipExporter::Request exportRequest(const HXERecording& r, const std::string& output) {
    ClipExporter::Request q;
    q.clip = r.path();
    q.hasTrim = r.hasTrim();
    q.trimStart = r.trimStart();
    q.trimEnd = r.trimEnd();
    q.commentType = r.commentType();
    q.commentPath = r.commentPath();
    q.output = output;
    return q;
}

bool hasEdits(const ClipExporter::Request& q) {
    return q.hasTrim || q.commentType == HXECommentTypeAudio || q.commentType == HXECommentTypeVideo;
}

}  // namespace

std::string Recording::editedClipPath() const {
    if (exported_.empty()) return path_;
    const auto request = exportRequest(*this, exported_);
    if (!hasEdits(request) || ClipExporter::stateKey(request) != exportedKey_ ||
        !fnd::FileManager::defaultManager().fileExistsAtPath(exported_))
        return path_;
    return exported_;
}

void Recording::confirmModify(ConfirmCallback callback) {
    if (!callback) return;
    // The edit state is read here, on the main thread; the export runs on the recording's own
    // queue, so a second call waits for the first and then finds its export current.
    if (!exportQueue_) exportQueue_ = fnd::DispatchQueue::create("RecordingExport");
    ++pendingExports_;
    std::weak_ptr<Recording> weak = weak_from_this();
    exportQueue_->async([weak, request = exportRequest(*this, exportPath()), stop = stopExport_,
                         callback = std::move(callback)] {
        std::string answer = request.clip, key, error;
        if (hasEdits(request)) {
            key = ClipExporter::stateKey(request);
            answer = request.output;
            if (!ClipExporter::isExportFor(request.output, key) && !ClipExporter::run(request, &error, stop.get())) {
                answer.clear();
                fnd::Log::write("recording: the edited clip was not made: " + error);
            }
        }
        // The upload sends what was answered; after a failure, the clip itself.
        fnd::DispatchQueue::main().async([weak, answer, key, clip = request.clip, error] {
            auto self = weak.lock();
            if (!self) return;
            self->uploadSource_ = answer.empty() ? clip : answer;
            self->exported_ = key.empty() || answer.empty() ? std::string() : answer;
            self->exportedKey_ = self->exported_.empty() ? std::string() : key;
            self->exportFailure_ = answer.empty() ? (error.empty() ? std::string("unknown error") : error) : std::string();
            if (--self->pendingExports_ == 0) self->startQueuedUpload();
        });
        callback(answer, error);
    });
}

void Recording::notify(const char* name) { fnd::NotificationCenter::defaultCenter().post(name, uploadInfo_); }

bool Recording::uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                std::shared_ptr<HXEUser> user) {
    if (isUploading() || uploadInfo_->state() == UploadState::Uploaded) return false;
    if (uploadConfig_.endpoint.empty()) {
        fnd::Log::write("recording: no upload server is set; the upload is refused");
        return false;
    }
    if (pendingExports_ > 0 || !exportFailure_.empty()) {
        // What to send is not known yet (or could not be made): the upload is under way from
        // the user's point of view and goes on, or fails, once the edited clip's answer is in.
        queuedUpload_ = QueuedUpload{title, std::move(userData), std::move(user)};
        uploadInfo_->setTitle(title);
        uploadInfo_->setAttachData(queuedUpload_->userData);
        uploadInfo_->setState(UploadState::Uploading);
        uploadError_.clear();
        std::weak_ptr<Recording> weak = weak_from_this();
        fnd::DispatchQueue::main().async([weak] {
            auto self = weak.lock();
            if (!self || !self->queuedUpload_) return;
            self->notify(HXSUpdateUploadFileStateNotif);
            if (self->pendingExports_ == 0) self->startQueuedUpload();
        });
        return true;
    }
    return startUpload(title, std::move(userData), std::move(user));
}

void Recording::startQueuedUpload() {
    if (!queuedUpload_) return;
    QueuedUpload q = std::move(*queuedUpload_);
    queuedUpload_.reset();
    if (!exportFailure_.empty()) {
        uploadEnded(false, false, "the edited clip could not be made (" + exportFailure_ + ")");
        return;
    }
    if (!startUpload(q.title, std::move(q.userData), std::move(q.user)))
        uploadEnded(false, false, "the clip to upload could not be read");
}

bool Recording::startUpload(const std::string& title, std::shared_ptr<void> userData, std::shared_ptr<HXEUser>) {
    const std::string file = uploadSource_.empty() ? path_ : uploadSource_;
    const auto size = fnd::FileManager::defaultManager().fileSizeAtPath(file);
    if (!size) {
        fnd::Log::write("recording: the clip to upload is gone (" + file + ")");
        return false;
    }
    uploadInfo_->setTitle(title);
    uploadInfo_->setAttachData(std::move(userData));
    // A kept upload URL resumes only the file it was sending: one made again since (a new edit
    // of the same length, say) would otherwise have its tail appended to the old one's bytes.
    // A different length is also caught by the server's HEAD answer, which starts a new upload.
    const std::string identity = fileIdentity(file);
    std::vector<std::string> abandoned;  // ended on the server before the new one starts
    if (uploadURL_ && uploadFile_ && *uploadFile_ != identity) {
        fnd::Log::write("recording: the clip changed since its upload began; starting a new upload");
        abandoned.push_back(*uploadURL_);
        forgetUpload();
    }
    uploadFile_ = identity;
    uploadInfo_->setTotalBytes(static_cast<std::int64_t>(*size));
    uploadInfo_->setLoadBytes(std::min(uploadOffset_, uploadInfo_->totalBytes()));
    uploadInfo_->setState(UploadState::Uploading);
    uploadError_.clear();
    save();

    std::weak_ptr<Recording> weak = weak_from_this();
    Upload::Events events;
    events.prepared = [weak](const std::string& url, const std::optional<std::string>& page) {
        auto self = weak.lock();
        if (!self) return;
        self->uploadURL_ = url;
        // The id is the last part of the clip's public address (the upload's own is a secret); a
        // resumed upload keeps the one its creation gave.
        if (page) {
            self->uploadInfo_->setVideoId(page->substr(page->find_last_of('/') + 1));
            self->uploadInfo_->setVideoPageURL(*page);
        } else if (!self->uploadInfo_->videoId()) {
            self->uploadInfo_->setVideoId(url.substr(url.find_last_of('/') + 1));
            if (!self->uploadInfo_->videoPageURL()) self->uploadInfo_->setVideoPageURL(url);
        }
        self->save();
        self->notify(HXSPrepareUploadFileNotif);
    };
    events.acknowledged = [weak](std::int64_t offset) {
        if (auto self = weak.lock(); self && offset != self->uploadOffset_) {
            self->uploadOffset_ = offset;
            self->save();
        }
    };
    events.progress = [weak](std::int64_t bytes) {
        auto self = weak.lock();
        if (!self || bytes <= self->uploadInfo_->loadBytes()) return;  // never backwards
        self->uploadInfo_->setLoadBytes(std::min(bytes, self->uploadInfo_->totalBytes()));
        self->notify(HXSUpdateUploadFileStateNotif);
    };
    events.ended = [weak](bool ok, bool cancelled, const std::string& why) {
        if (auto self = weak.lock()) self->uploadEnded(ok, cancelled, why);
    };
    std::map<std::string, std::string> metadata{{"title", title}, {"filename", fs::path(file).filename().string()},
                                                {"filetype", "video/mp4"}};
    if (uploadInfo_->attachData() == attach_) metadata["attach"] = *attach_;
    else if (uploadInfo_->attachData()) fnd::Log::write("recording: the upload's user data is not ours; not sent");
    upload_ = Upload::start(uploadConfig_, file, std::move(metadata), uploadURL_, std::move(events), std::move(abandoned));
    // "Started" is news to the screen, which listens only once this call has said yes.
    fnd::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock(); self && self->isUploading()) self->notify(HXSUpdateUploadFileStateNotif);
    });
    return true;
}

std::string Recording::fileIdentity(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

void Recording::forgetUpload() {
    uploadInfo_->setLoadBytes(0);
    uploadInfo_->setVideoId(std::nullopt);
    uploadInfo_->setVideoPageURL(std::nullopt);
    uploadURL_.reset();
    uploadOffset_ = 0;
    uploadFile_.reset();
}

void Recording::cancelUpload() {
    if (queuedUpload_) {
        queuedUpload_.reset();
        uploadEnded(false, true, "cancelled");
    } else if (isUploading()) {
        upload_->cancel();
    }
}

void Recording::uploadEnded(bool succeeded, bool cancelled, const std::string& why) {
    upload_.reset();  // its worker is done; letting it go joins the thread
    if (succeeded) {
        uploadInfo_->setLoadBytes(uploadInfo_->totalBytes());
        uploadInfo_->setState(UploadState::Uploaded);
        editable_ = false;
    } else if (cancelled) {
        uploadInfo_->setState(UploadState::NotUploaded);
        forgetUpload();
    } else {
        uploadInfo_->setState(UploadState::Failed);
        uploadError_ = why;
        fnd::Log::write("recording: the upload failed: " + why);
    }
    save();
    notify(HXSUpdateUploadFileStateNotif);
}

}  // namespace sdk
