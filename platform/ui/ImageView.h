#pragma once
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

// Shows an image placed by the content mode (scale-to-fill by default). Does not take touches
// by default.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Frame (0, 0) at the image's size in points.
    static std::shared_ptr<ImageView> initWithImage(std::shared_ptr<Image> image);
    static std::shared_ptr<ImageView> initWithFrame(Rect frame) {
        return std::make_shared<ImageView>(frame);
    }

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    // The image drawn now (the highlighted one when highlighted and present).
    const std::shared_ptr<Image>& currentImage() const;

    // Where the current image lands in the bounds under the content mode.
    Rect imageRect() const;

    // The image's natural size (zero without one).
    Size sizeThatFits(Size size) const override;

private:
    std::shared_ptr<Image> image_, highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace ui
