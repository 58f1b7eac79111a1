#include "sdk/share/ShareSession.h"

#include "host/HXSUploadNotifications.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/store/Recording.h"
#include "sdk/share/UplinkChoice.h"
#include "sdk/upload/GrowingFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

namespace sdk {

namespace fs = std::filesystem;

std::shared_ptr<ShareSession> ShareSession::attach(const std::shared_ptr<Recording>& recording, UploadConfig config) {
    if (!recording) return nullptr;
    auto session = std::make_shared<ShareSession>(recording, std::move(config));
    recording->setShare(session);
    return session;
}

ShareSession* ShareSession::of(const Recording& recording) { return dynamic_cast<ShareSession*>(recording.share()); }

ShareSession::ShareSession(const std::shared_ptr<Recording>& recording, UploadConfig config)
    : recording_(recording), uploadConfig_(std::move(config)) {}

ShareSession::~ShareSession() {
    stopExport_->store(true);
    if (stopAhead_) stopAhead_->store(true);
    exportQueue_.reset();  // joins the worker once the stopped export has answered
}

namespace {

// `whole`: the pictures are encoded again, for a slow uplink (UplinkChoice).
ClipExporter::Request exportRequest(const HXERecording& r, const std::string& output, bool whole) {
    ClipExporter::Request q;
    q.keepPictures = !whole;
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

// What the export begun at OK (`file`, for the edits `key`) has written, when those are still
// the recording's edits.
std::optional<GrowingFile::State> aheadStateFor(const std::shared_ptr<GrowingFile>& file, const std::string& key,
                                                const Recording& r, bool whole) {
    if (!file || key.empty()) return std::nullopt;
    const auto request = exportRequest(r, r.exportPath(), whole);
    if (!hasEdits(request) || ClipExporter::stateKey(request) != key) return std::nullopt;
    return file->now();
}

}  // namespace

std::string ShareSession::editedClipPath() const {
    auto r = recording_.lock();
    if (!r) return {};
    if (exported_.empty()) return r->path();
    const auto request = exportRequest(*r, exported_, encodesWhole_);
    if (!hasEdits(request) || ClipExporter::stateKey(request) != exportedKey_ ||
        !fnd::FileManager::defaultManager().fileExistsAtPath(exported_))
        return r->path();
    return exported_;
}

void ShareSession::confirmModify(HXERecording::ConfirmCallback callback) {
    if (!callback) return;
    auto r = recording_.lock();
    if (!r) return callback("", "the recording is gone");
    // The edit state is read here, on the main thread; the export runs on the session's own
    // queue, so a second call (or the one OK started) runs first and this one finds it current.
    ensureQueue();
    ++pendingExports_;
    std::weak_ptr<ShareSession> weak = weak_from_this();
    exportQueue_->async([weak, request = exportRequest(*r, r->exportPath(), encodesWhole_), stop = stopExport_,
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

void ShareSession::ensureQueue() {
    if (!exportQueue_) exportQueue_ = fnd::DispatchQueue::create("RecordingExport");
}

void ShareSession::editsChanged() {
    auto r = recording_.lock();
    if (!r) return;
    // Decided at OK, for the uplink a recent upload saw; confirmModify makes the same export.
    encodesWhole_ = false;
    if (r->commentType() != HXECommentTypeVideo && hasEdits(exportRequest(*r, r->exportPath(), false))) {
        const double trim = r->hasTrim() ? r->trimEnd() - r->trimStart() : r->duration();
        const auto choice = UplinkChoice::chooseFor(r->path(), trim, uploadConfig_.uplinkBytesPerSecond);
        encodesWhole_ = choice.encode;
        if (choice.encode)
            fnd::Log::write("recording: the edit is encoded again for the uplink (about " +
                            std::to_string(std::lround(choice.encodedSeconds)) + " s to send against " +
                            std::to_string(std::lround(choice.cutSeconds)) + " s as cut)");
    }
    const auto request = exportRequest(*r, r->exportPath(), encodesWhole_);
    const std::string key = hasEdits(request) ? ClipExporter::stateKey(request) : std::string();
    if (!key.empty() && key == aheadKey_) return;  // the one under way (or made) is for these edits
    if (stopAhead_) stopAhead_->store(true);
    stopAhead_.reset();
    aheadFile_.reset();
    aheadKey_ = key;
    if (key.empty()) return;
    ensureQueue();
    stopAhead_ = std::make_shared<std::atomic<bool>>(false);
    aheadFile_ = std::make_shared<GrowingFile>();
    std::weak_ptr<ShareSession> weak = weak_from_this();
    // Stopped by newer edits or by the session going (its destructor sets this flag too).
    exportQueue_->async([weak, request, key, stop = stopAhead_, file = aheadFile_] {
        if (stop->load()) {
            file->fail("stopped");
            return;
        }
        if (ClipExporter::isExportFor(request.output, key)) {
            file->whole(request.output);
        } else {
            ClipExporter::Request q = request;
            q.writing = [file](const std::string& path) { file->begin(path); };
            std::string error;
            if (ClipExporter::run(q, &error, stop.get())) {
                file->finish();
            } else {
                file->fail(stop->load() ? std::string("stopped") : error);
                if (!stop->load())
                    fnd::Log::write("recording: the edited clip begun at OK was not made (confirmModify tries again): " + error);
            }
        }
        fnd::DispatchQueue::main().async([weak, file, output = request.output] {
            if (auto self = weak.lock()) self->aheadEnded(file, output);
        });
    });
}

void ShareSession::aheadEnded(const std::shared_ptr<GrowingFile>& file, const std::string& output) {
    auto r = recording_.lock();
    if (!r || file != aheadFile_ || !followsAhead_) return;
    const GrowingFile::State s = file->now();
    if (!s.ended) return;
    // Whole now: a run that ends before the upload does resumes it (a file written again would
    // have another identity and start anew).
    r->uploadResume().file = fileIdentity(output);
    r->uploadInfo()->setTotalBytes(s.written);
    r->save();
}

bool ShareSession::followsExport(const Recording& r) const {
    const auto s = aheadStateFor(aheadFile_, aheadKey_, r, encodesWhole_);
    return s && !s->ended && s->failure.empty();
}

std::optional<std::string> ShareSession::aheadExportMade(const Recording& r) const {
    const auto s = aheadStateFor(aheadFile_, aheadKey_, r, encodesWhole_);
    if (!s || !s->ended || !s->failure.empty()) return std::nullopt;
    return r.exportPath();
}

bool ShareSession::exportBegunAtOKIsMade() const {
    auto r = recording_.lock();
    return r && aheadExportMade(*r);
}

void ShareSession::notify(const char* name) {
    if (auto r = recording_.lock()) fnd::NotificationCenter::defaultCenter().post(name, r->uploadInfo());
}

bool ShareSession::uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                   std::shared_ptr<HXEUser> user) {
    auto r = recording_.lock();
    if (!r || isUploading() || r->uploadInfo()->state() == UploadState::Uploaded) return false;
    if (uploadConfig_.endpoint.empty()) {
        fnd::Log::write("recording: no upload server is set; the upload is refused");
        return false;
    }
    if (followsExport(*r)) {
        followExport(title, std::move(userData));
        return true;
    }
    // Written whole before the upload was asked for: that export is what is sent, as any file
    // (not the clip, which is what an upload without an answered confirmModify sends).
    if (const auto made = aheadExportMade(*r); made && pendingExports_ == 0) uploadSource_ = *made;
    if (pendingExports_ > 0 || !exportFailure_.empty()) {
        // What to send is not known yet (or could not be made): the upload is under way from
        // the user's point of view and goes on, or fails, once the edited clip's answer is in.
        queuedUpload_ = QueuedUpload{title, std::move(userData), std::move(user)};
        r->uploadInfo()->setTitle(title);
        r->uploadInfo()->setAttachData(queuedUpload_->userData);
        r->uploadInfo()->setState(UploadState::Uploading);
        uploadError_.clear();
        std::weak_ptr<ShareSession> weak = weak_from_this();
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

void ShareSession::startQueuedUpload() {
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

bool ShareSession::startUpload(const std::string& title, std::shared_ptr<void> userData, std::shared_ptr<HXEUser>) {
    auto r = recording_.lock();
    if (!r) return false;
    const auto& info = r->uploadInfo();
    auto& resume = r->uploadResume();
    const std::string file = uploadSource_.empty() ? r->path() : uploadSource_;
    const auto size = fnd::FileManager::defaultManager().fileSizeAtPath(file);
    if (!size) {
        fnd::Log::write("recording: the clip to upload is gone (" + file + ")");
        return false;
    }
    info->setTitle(title);
    info->setAttachData(std::move(userData));
    // A kept upload URL resumes only the file it was sending: one made again since (a new edit
    // of the same length, say) would otherwise have its tail appended to the old one's bytes.
    // A different length is also caught by the server's HEAD answer, which starts a new upload.
    const std::string identity = fileIdentity(file);
    std::vector<std::string> abandoned;  // ended on the server before the new one starts
    if (resume.url && resume.file && *resume.file != identity) {
        fnd::Log::write("recording: the clip changed since its upload began; starting a new upload");
        abandoned.push_back(*resume.url);
        forgetUpload(*r);
    }
    resume.file = identity;
    info->setTotalBytes(static_cast<std::int64_t>(*size));
    info->setLoadBytes(std::min(resume.offset, info->totalBytes()));
    info->setState(UploadState::Uploading);
    uploadError_.clear();
    r->save();

    upload_ = Upload::start(uploadConfig_, file, metadataFor(title, file), resume.url, uploadEvents(), std::move(abandoned));
    std::weak_ptr<ShareSession> weak = weak_from_this();
    // "Started" is news to the screen, which listens only once this call has said yes.
    fnd::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock(); self && self->isUploading()) self->notify(HXSUpdateUploadFileStateNotif);
    });
    return true;
}

Upload::Events ShareSession::uploadEvents() {
    auto r = recording_.lock();
    std::weak_ptr<ShareSession> weak = weak_from_this();
    std::weak_ptr<Recording> weakRecording = r;
    Upload::Events events;
    events.prepared = [weakRecording, weak](const std::string& url, const std::optional<std::string>& page) {
        auto rec = weakRecording.lock();
        auto self = weak.lock();
        if (!rec || !self) return;
        rec->uploadResume().url = url;
        // The id is the last part of the clip's public address (the upload's own is a secret); a
        // resumed upload keeps the one its creation gave.
        if (page) {
            rec->uploadInfo()->setVideoId(page->substr(page->find_last_of('/') + 1));
            rec->uploadInfo()->setVideoPageURL(*page);
        } else if (!rec->uploadInfo()->videoId()) {
            // A server that names no page: the clip is known there, but its only address is the
            // upload's, which can write and delete it, so nothing is shared as its link.
            rec->uploadInfo()->setVideoId(url.substr(url.find_last_of('/') + 1));
            fnd::Log::write("share: the server gave no page address for the clip; its shares carry no link");
        }
        rec->save();
        self->notify(HXSPrepareUploadFileNotif);
    };
    events.acknowledged = [weakRecording](std::int64_t offset) {
        if (auto rec = weakRecording.lock(); rec && offset != rec->uploadResume().offset) {
            rec->uploadResume().offset = offset;
            rec->save();
        }
    };
    events.progress = [weakRecording, weak](std::int64_t bytes) {
        auto rec = weakRecording.lock();
        auto self = weak.lock();
        if (!rec || !self || bytes <= rec->uploadInfo()->loadBytes()) return;  // never backwards
        rec->uploadInfo()->setLoadBytes(std::min(bytes, rec->uploadInfo()->totalBytes()));
        self->notify(HXSUpdateUploadFileStateNotif);
    };
    events.measured = [weak](double bytesPerSecond) {
        auto self = weak.lock();
        if (!self) return;
        self->uploadConfig_.uplinkBytesPerSecond = bytesPerSecond;
        if (self->onMeasured_) self->onMeasured_(bytesPerSecond);
    };
    events.ended = [weak](bool ok, bool cancelled, const std::string& why) {
        if (auto self = weak.lock()) self->uploadEnded(ok, cancelled, why);
    };
    return events;
}

std::map<std::string, std::string> ShareSession::metadataFor(const std::string& title, const std::string& file) {
    auto r = recording_.lock();
    const auto& info = r->uploadInfo();
    std::map<std::string, std::string> metadata{{"title", title}, {"filename", fs::path(file).filename().string()},
                                                {"filetype", "video/mp4"}};
    if (info->attachData() == r->gameNote()) metadata["attach"] = *r->gameNote();
    else if (info->attachData()) fnd::Log::write("recording: the upload's user data is not ours; not sent");
    return metadata;
}

void ShareSession::followExport(const std::string& title, std::shared_ptr<void> userData) {
    auto r = recording_.lock();
    const auto& info = r->uploadInfo();
    auto& resume = r->uploadResume();
    // A kept upload is of other bytes than the export being written: ended, and a new one made.
    std::vector<std::string> abandoned;
    if (resume.url) abandoned.push_back(*resume.url);
    forgetUpload(*r);
    // No file's identity: a run that ends while the export is still written starts anew.
    resume.file = std::string("growing");
    info->setTitle(title);
    info->setAttachData(userData);
    // The length is known at the export's end; till then the trim's share of the clip.
    const auto clipBytes = static_cast<double>(fnd::FileManager::defaultManager().fileSizeAtPath(r->path()).value_or(0));
    const double share = r->hasTrim() && r->duration() > 0 ? (r->trimEnd() - r->trimStart()) / r->duration() : 1.0;
    info->setTotalBytes(std::max<std::int64_t>(1, static_cast<std::int64_t>(clipBytes * std::clamp(share, 0.0, 1.0))));
    info->setState(UploadState::Uploading);
    uploadError_.clear();
    r->save();
    followsAhead_ = true;
    followed_ = QueuedUpload{title, std::move(userData), nullptr};
    upload_ = Upload::follow(uploadConfig_, aheadFile_, metadataFor(title, r->exportPath()), uploadEvents(), std::move(abandoned));
    std::weak_ptr<ShareSession> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock(); self && self->isUploading()) self->notify(HXSUpdateUploadFileStateNotif);
    });
}

std::string ShareSession::fileIdentity(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

void ShareSession::forgetUpload(Recording& r) {
    r.uploadInfo()->setLoadBytes(0);
    r.uploadInfo()->setVideoId(std::nullopt);
    r.uploadInfo()->setVideoPageURL(std::nullopt);
    r.uploadResume() = {};
}

void ShareSession::cancelUpload() {
    if (queuedUpload_) {
        queuedUpload_.reset();
        uploadEnded(false, true, "cancelled");
    } else if (isUploading()) {
        upload_->cancel();
    }
}

void ShareSession::uploadEnded(bool succeeded, bool cancelled, const std::string& why) {
    upload_.reset();  // its worker is done; letting it go joins the thread
    auto r = recording_.lock();
    if (!r) return;
    const auto& info = r->uploadInfo();
    const bool followed = std::exchange(followsAhead_, false);
    auto asked = std::move(followed_);
    followed_.reset();
    if (followed && !succeeded && !cancelled && pendingExports_ > 0 && asked && aheadFile_ &&
        !aheadFile_->now().failure.empty()) {
        // The export begun at OK was not made (its upload is ended on the server); the one
        // confirmModify makes is sent once it answers.
        forgetUpload(*r);
        r->save();
        queuedUpload_ = std::move(asked);
        return;
    }
    if (succeeded) {
        info->setLoadBytes(info->totalBytes());
        info->setState(UploadState::Uploaded);
        r->setEditable(false);
    } else if (cancelled) {
        info->setState(UploadState::NotUploaded);
        forgetUpload(*r);
    } else {
        info->setState(UploadState::Failed);
        uploadError_ = why;
        fnd::Log::write("recording: the upload failed: " + why);
    }
    r->save();
    notify(HXSUpdateUploadFileStateNotif);
}

}  // namespace sdk
