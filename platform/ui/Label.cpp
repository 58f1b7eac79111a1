#include "platform/ui/Label.h"

#include <algorithm>

namespace ui {

Label::Label(Rect frame) : View(frame), font_(Font::systemFontOfSize(17)) {
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setNeedsLayout();
}

void Label::setFont(std::shared_ptr<Font> font) {
    font_ = font ? std::move(font) : Font::systemFontOfSize(17);
    setNeedsLayout();
}

std::shared_ptr<const TextLayout> Label::layoutForWidth(double width) const {
    TextLayout::Options o;
    o.width = width;
    o.numberOfLines = lines_;
    o.alignment = alignment_;
    o.lineBreakMode = breakMode_;
    return TextLayout::layout(text_, *font_, o);
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
    TextLayout::Options o;
    o.width = bounds.width();
    o.numberOfLines = numberOfLines;
    o.alignment = alignment_;
    o.lineBreakMode = breakMode_;
    Size s = text_.empty() ? Size{0, 0} : TextLayout::layout(text_, *font_, o)->size();
    double h = std::min(s.height, bounds.height());
    return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
}

std::shared_ptr<const TextLayout> Label::drawingLayout() const {
    if (text_.empty()) return nullptr;
    return layoutForWidth(bounds().width());
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double width = size.width > 0 ? size.width : 0;
    return layoutForWidth(width)->size();
}

}  // namespace ui
