#pragma once
#include "platform/media/CaptureConnection.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <string>

namespace av {

// A layer that shows a camera's live picture. The host's recorder makes it and feeds it frames
// (setContents); the gravity strings say how a frame fills the layer. Main thread only.
class CaptureVideoPreviewLayer : public ui::Layer {
public:
    static std::shared_ptr<CaptureVideoPreviewLayer> layer() {
        return std::make_shared<CaptureVideoPreviewLayer>();
    }

    // One of the AVLayerVideoGravity strings; another value leaves the gravity as it was.
    void setVideoGravity(const std::string& gravity);
    const std::string& videoGravity() const { return gravity_; }

    CaptureConnection& connection() { return connection_; }
    const CaptureConnection& connection() const { return connection_; }

    CaptureVideoPreviewLayer();

private:
    std::string gravity_;
    CaptureConnection connection_;
};

}  // namespace av
