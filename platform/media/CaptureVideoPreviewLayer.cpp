/*
 * Translates the platform's video gravity strings into the layer's own contents gravity, keeping
 * the string and the layer setting in step from construction on.
 */
#include "platform/media/CaptureVideoPreviewLayer.h"

#include "platform/media/VideoGravity.h"

namespace av {

CaptureVideoPreviewLayer::CaptureVideoPreviewLayer() : gravity_(AVLayerVideoGravityResizeAspect) {
    setContentsGravity(ui::LayerGravity::ResizeAspect);
}

void CaptureVideoPreviewLayer::setVideoGravity(const std::string& gravity) {
    if (gravity == AVLayerVideoGravityResize) {
        setContentsGravity(ui::LayerGravity::Resize);
    } else if (gravity == AVLayerVideoGravityResizeAspect) {
        setContentsGravity(ui::LayerGravity::ResizeAspect);
    } else if (gravity == AVLayerVideoGravityResizeAspectFill) {
        setContentsGravity(ui::LayerGravity::ResizeAspectFill);
    } else {
        // An unknown string leaves both the layer and the stored name as they were.
        return;
    }
    gravity_ = gravity;
}

}  // namespace av
