// The thumbnail strip: 15 frames read on the screen's own thread, handed to the main thread.
#include "editor/HXEVideoEditorViewController.h"

#include "host/HXERecording.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Url.h"
#include "platform/media/AssetImageGenerator.h"
#include "platform/media/URLAsset.h"

#include <cmath>

std::vector<av::MediaTime> HXEVideoEditorViewController::thumbnailTimes(av::MediaTime duration) {
    std::int64_t step = 0;
    if (duration.isValid() && duration.value > 0)
        step = static_cast<std::int64_t>(std::trunc(static_cast<double>(duration.value) / 15.0));
    const std::int32_t scale = duration.isValid() ? duration.timescale : 1;
    std::vector<av::MediaTime> times;
    times.reserve(kThumbnailCount);
    for (int k = 0; k < kThumbnailCount; ++k) times.push_back(av::MediaTimeMake(k * step, scale));
    return times;
}

HXEVideoEditorViewController::ImageArray HXEVideoEditorViewController::getThumbnails(
    const std::string& path, const std::function<bool()>& cancelled) {
    ImageArray images;
    auto asset = av::URLAsset::URLAssetWithURL(fnd::Url::fileURLWithPath(path));
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator) return images;
    generator->setAppliesPreferredTrackTransform(true);
    // Each frame comes out of the decoder already at a quarter of its size (one conversion, no
    // full-size copy); the distinct keyframes are decoded side by side.
    for (auto& image : generator->copyCGImagesAtTimes(thumbnailTimes(asset->duration()), kThumbnailScale, cancelled))
        if (image) images.push_back(std::move(image));
    return images;
}

void HXEVideoEditorViewController::startThumbnailExtraction() {
    if (!_recording) return;
    if (_getThumbThread && _getThumbThread->isExecuting()) _getThumbThread->cancel();
    // The body holds the screen only weakly, so the screen is never destroyed on this thread,
    // and it reads nothing of the recording but the path copied here.
    auto weak = weakSelf();
    const std::string path = _recording->path();
    _getThumbThread = fnd::Thread::create([weak, path](fnd::Thread& thread) {
        // A cancelled extraction stops between frames and hands nothing over: the screen has
        // gone or a newer extraction will deliver.
        ImageArray images = getThumbnails(path, [&thread] { return thread.isCancelled(); });
        if (thread.isCancelled()) return;
        const fnd::Thread* id = &thread;
        fnd::DispatchQueue::main().async([weak, id, images = std::move(images)] {
            auto self = weak.lock();
            if (!self || self->_getThumbThread.get() != id || self->_getThumbThread->isCancelled()) return;
            self->setThumbnailImages(images);
        });
    });
    _getThumbThread->start();
}

void HXEVideoEditorViewController::setThumbnailImages(const ImageArray& images) {
    if (_topBar) _topBar->setVideoImages(images);
}
