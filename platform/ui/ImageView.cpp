/*
 * Chooses which of two stored images the view shows, and derives its placement and natural size
 * from that choice, so both follow the highlight state.
 */
#include "platform/ui/ImageView.h"

namespace ui {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

std::shared_ptr<ImageView> ImageView::initWithImage(std::shared_ptr<Image> image) {
    // Read before the pointer is moved away below; a null image gives a zero-sized frame.
    Size s = image ? image->size() : Size{};
    auto v = std::make_shared<ImageView>(Rect{0, 0, s.width, s.height});
    v->setImage(std::move(image));
    return v;
}

const std::shared_ptr<Image>& ImageView::currentImage() const {
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Rect ImageView::imageRect() const {
    auto& img = currentImage();
    return contentRectForMode(contentMode(), img ? img->size() : Size{}, bounds());
}

Size ImageView::sizeThatFits(Size) const {
    auto& img = currentImage();
    return img ? img->size() : Size{};
}

}  // namespace ui
