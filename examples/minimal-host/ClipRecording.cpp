/*
 * Opens a clip file as a recording and answers the host's finish and upload requests. The factory
 * checks the file first, so a recording it returns has a readable video track, a length and an
 * upload record.
 */
#include "ClipRecording.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"

std::shared_ptr<ClipRecording> ClipRecording::initWithPath(const std::string& path, std::string* error) {
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    if (!asset->isReadable() || !asset->hasVideo()) {
        // The asset's own error is preferred, with a general text when it has none; the caller may
        // pass null for error.
        if (error) *error = asset->error().empty() ? path + ": no video track" : asset->error();
        return nullptr;
    }
    auto recording = std::make_shared<ClipRecording>(path, asset->duration().seconds());
    // The share screen shows the upload's thumbnail: the clip's first picture.
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator->setAppliesPreferredTrackTransform(true);
    recording->uploadInfo_->setThumbImage(generator->copyCGImageAtTime(av::MediaTime::zero(), nullptr));
    return recording;
}

ClipRecording::ClipRecording(std::string path, double duration)
    : worker_(fnd::DispatchQueue::create("ClipRecording")) {
    // These fields belong to the base class, so they are assigned here and not in the initializer
    // list.
    path_ = std::move(path);
    duration_ = duration;
    uploadInfo_ = std::make_shared<HXEUploadInfo>();
}

// Hands back the path unchanged. The block has its own copy of it, so it does not touch the
// recording.
void ClipRecording::confirmModify(ConfirmCallback callback) {
    // The callback may run on any thread; the share screen hands its result to the main queue.
    worker_->async([path = path_, callback = std::move(callback)] { callback(path, ""); });
}

bool ClipRecording::uploadWithTitle(const std::string& title, std::shared_ptr<void>, std::shared_ptr<HXEUser>) {
    fnd::Log::write("minimal-host: no server to upload \"" + title + "\" to");
    return false;
}
