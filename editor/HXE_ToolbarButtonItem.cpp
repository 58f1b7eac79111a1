/*
 * Lays out a button with its image above its title. The platform asks for the image and title
 * rectangles separately; both queries run the same computation over the given content rectangle
 * and return their half of the cached result. A new frame requests a fresh layout.
 */
#include "editor/HXE_ToolbarButtonItem.h"

#include "platform/ui/Font.h"

namespace {
constexpr double kImageTitleGap = 5;
}

HXE_ToolbarButtonItem::HXE_ToolbarButtonItem(ui::Rect frame) : ui::Button(frame, ui::ButtonType::Custom) {
    setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    titleLabel()->setFont(ui::Font::systemFontOfSize(10));
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    // A long title (other languages) shrinks, then wraps, rather than lose letters.
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    // At the 10-point size set above, the text shrinks to no less than 7 points.
    titleLabel()->setMinimumScaleFactor(0.7);
}

void HXE_ToolbarButtonItem::setFrame(ui::Rect frame) {
    ui::Button::setFrame(frame);
    setNeedsLayout();
}

void HXE_ToolbarButtonItem::setTitle(const std::string& title, ui::ControlState state) {
    ui::Button::setTitle(title, state);
    const ui::Rect b = bounds();
    _titleRect = titleLabel()->textRectForBounds(b, titleLabel()->numberOfLines());
}

double HXE_ToolbarButtonItem::titleHeightFor(const ui::Rect& contentRect) const {
    if (currentTitle().empty()) return 0;
    return titleLabel()->textRectForBounds(contentRect, titleLabel()->numberOfLines()).height();
}

// Both rectangles in one step from the image size and the title height, so one layout pass
// settles them whatever order the button asks in.
void HXE_ToolbarButtonItem::compute(const ui::Rect& contentRect) const {
    // A missing image counts as zero size, though the gap is still included.
    const auto image = currentImage();
    const ui::Size imageSize = image ? image->size() : ui::Size{};
    const double cw = contentRect.width(), ch = contentRect.height();
    const double ht = titleHeightFor(contentRect);
    // Centres image, gap and title as one block: in a height of 66 with a 24-point image and a
    // 12-point title, top is 12.5, the image ends at 36.5 and the title runs from 41.5 to 53.5.
    // Content too tall makes top negative and overflows equally at both ends.
    const double top = (ch - ht - imageSize.height - kImageTitleGap) * 0.5;
    _imageRect = {contentRect.x() + (cw - imageSize.width) * 0.5, contentRect.y() + top,
                  imageSize.width, imageSize.height};
    _titleRect = {contentRect.x(), contentRect.y() + top + kImageTitleGap + imageSize.height, cw, ht};
}

ui::Rect HXE_ToolbarButtonItem::imageRectForContentRect(const ui::Rect& contentRect) const {
    compute(contentRect);
    return _imageRect;
}

ui::Rect HXE_ToolbarButtonItem::titleRectForContentRect(const ui::Rect& contentRect) const {
    compute(contentRect);
    return _titleRect;
}
