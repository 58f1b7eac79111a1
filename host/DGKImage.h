#pragma once
#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class Image;
}

// Image scaling and cropping. Safe on any thread (the thumbnail thread scales frames).
class DGKImage {
public:
    // The image redrawn at `size` points (same scale); none for no image or a size that is not
    // positive and finite.
    static std::shared_ptr<ui::Image> scaleImage(const std::shared_ptr<ui::Image>& image,
                                                 ui::Size size);
    // The part of the image inside `rect`, in the image's points, clamped to the image; none for
    // no image, a rectangle that is not finite, or one that leaves nothing.
    static std::shared_ptr<ui::Image> clipImage(const std::shared_ptr<ui::Image>& image,
                                                ui::Rect rect);
};
