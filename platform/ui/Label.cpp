/*
 * Lays out a label's text for measuring and drawing, optionally shrinking the font to fit a box.
 * Plain layout uses the label's own font and line limit at a given width; with shrinking on, fit()
 * searches font sizes instead, and drawingLayout() and drawingRect() both go through it so that
 * they agree. Nothing is cached here, so each fitted query repeats the whole search.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    // Null becomes the default font because the layout code dereferences font_ without a check.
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

void Label::setAdjustsFontSizeToFitWidth(bool a) {
    adjusts_ = a;
    setNeedsLayout();
}

void Label::setMinimumScaleFactor(double f) {
    // A non-finite factor becomes 0, which fit() treats as no shrinking.
    minimumScale_ = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0;
    setNeedsLayout();
}

std::shared_ptr<const TextLayout> Label::fittedLayout(Size box) const { return fit(box).layout; }

double Label::fittedPointSize(Size box) const { return fit(box).pointSize; }

// Tries one line at falling sizes, then wrapped lines at the same sizes, then the smallest size
// with words split, and last a single line that may not fit.
Label::Fit Label::fit(Size box) const {
    if (!adjusts_ || text_.empty() || !(box.width > 0)) return {layoutForWidth(box.width), font_->pointSize()};
    auto fontOf = [&](double size) {
        return font_->isBold() ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
    };
    TextLayout::Options one;
    one.width = box.width;
    one.numberOfLines = 1;
    one.alignment = alignment_;
    one.lineBreakMode = breakMode_;
    const double full = font_->pointSize();
    // At 17 points and factor 0.7 the floor is 11.9, so the sizes run 17, 16.5 and so on to 12,
    // then 11.9. With factor 0 only the full size is tried.
    const double floor = std::max(1.0, full * (minimumScale_ > 0 ? minimumScale_ : 1.0));
    std::vector<double> sizes;
    for (double s = full; s > floor; s -= 0.5) sizes.push_back(s);
    sizes.push_back(floor);
    // One line, shrinking.
    for (double s : sizes) {
        auto f = fontOf(s);
        if (TextLayout::measure(text_, *f).width <= box.width) return {TextLayout::layout(text_, *f, one), s};
    }
    // Wrapped onto the lines that the height holds, at the largest size whose lines fit, and
    // whose Latin words each fit a line (they are not split; CJK text breaks anywhere).
    auto wordsFit = [&](const Font& f) {
        std::size_t at = 0;
        while (at < text_.size()) {
            // After the last space find() returns npos; the clamp to the text's length ends the
            // final word there and the loop after it.
            const std::size_t end = std::min(text_.find(' ', at), text_.size());
            const std::string word = text_.substr(at, end - at);
            // One byte with the high bit set, as in any non-ASCII UTF-8 character, exempts the
            // whole word.
            const bool latin = std::all_of(word.begin(), word.end(), [](char c) { return (c & 0x80) == 0; });
            if (latin && !word.empty() && TextLayout::measure(word, f).width > box.width) return false;
            at = end + 1;
        }
        return true;
    };
    TextLayout::Options wrap = one;
    wrap.numberOfLines = lines_;
    wrap.lineBreakMode = LineBreakMode::WordWrap;
    for (double s : sizes) {
        auto f = fontOf(s);
        // A limit of 1 gives way to what the height holds: 50 points at line height 20 allow 2
        // lines. Other limits stand.
        wrap.numberOfLines = lines_ == 1 ? std::max(1, static_cast<int>(box.height / f->lineHeight())) : lines_;
        auto l = TextLayout::layout(text_, *f, wrap);
        if (l->lineCount() > 1 && !l->isTruncated() && l->size().width <= box.width &&
            l->size().height <= box.height && wordsFit(*f))
            return {l, s};
    }
    // No size keeps the words whole: the floor, broken where it must be, before cutting text.
    auto f = fontOf(floor);
    wrap.numberOfLines = lines_ == 1 ? std::max(1, static_cast<int>(box.height / f->lineHeight())) : lines_;
    auto l = TextLayout::layout(text_, *f, wrap);
    if (!l->isTruncated() && l->size().height <= box.height) return {l, floor};
    return {TextLayout::layout(text_, *f, one), floor};
}

std::shared_ptr<const TextLayout> Label::drawingLayout() const {
    if (text_.empty()) return nullptr;
    return adjusts_ ? fittedLayout(bounds().size) : layoutForWidth(bounds().width());
}

Rect Label::drawingRect() const {
    if (!adjusts_ || text_.empty()) return textRectForBounds(bounds(), lines_);
    const Rect b = bounds();
    const double h = std::min(fittedLayout(b.size)->size().height, b.height());
    // Centres the text vertically: 40 points of text in a height of 100 start 30 down.
    return {b.x(), b.y() + (b.height() - h) / 2, b.width(), h};
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    // Measures at the full font size even when shrinking is on.
    double width = size.width > 0 ? size.width : 0;
    return layoutForWidth(width)->size();
}

}  // namespace ui
