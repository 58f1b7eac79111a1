/*
 * Shows an image and a title side by side, with contents that depend on the control state. Setters
 * store values per state in states_, and updateContent resolves those for the current state, hands
 * them to the label and image view and asks for layout. Layout insets the bounds to a content
 * rectangle, then computes the image and title frames separately. The two rectangle functions
 * repeat the same measurements of the pair, so a change to one must be matched in the other or the
 * parts will overlap or drift apart.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace ui {

Button::Button(Rect frame, ButtonType type)
    : Control(frame),
      type_(type),
      titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::systemFontOfSize(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(Rect{}, type);
}

// Null when nothing was ever set for the state. Lookups go through here rather than operator[],
// which would add an entry.
const Button::PerState* Button::find(ControlState state) const {
    auto it = states_.find(state);
    return it == states_.end() ? nullptr : &it->second;
}

// Each lookup: the state's own value, else the normal state's.
std::string Button::titleForState(ControlState state) const {
    // A missing entry and an entry without a title both fall through, so a state given only a
    // colour still shows the normal title. An empty title that was set counts as a value and does
    // not fall through.
    if (auto* p = find(state); p && p->title) return *p->title;
    if (auto* p = find(ControlStateNormal); p && p->title) return *p->title;
    return {};
}

Color Button::titleColorForState(ControlState state) const {
    if (auto* p = find(state); p && p->titleColor) return *p->titleColor;
    if (auto* p = find(ControlStateNormal); p && p->titleColor) return *p->titleColor;
    return type_ == ButtonType::System ? Color::rgba(0, 0.478, 1, 1) : Color::whiteColor();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    if (auto* p = find(state); p && p->image) return p->image;
    if (auto* p = find(ControlStateNormal); p && p->image) return p->image;
    return nullptr;
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
    if (auto* p = find(state); p && p->backgroundImage) return p->backgroundImage;
    if (auto* p = find(ControlStateNormal); p && p->backgroundImage) return p->backgroundImage;
    return nullptr;
}

void Button::setTitle(const std::string& title, ControlState state) {
    // The first value set for a state creates its entry; the other values in it stay unset and
    // keep falling back to the normal state.
    states_[state].title = title;
    updateContent();
}

void Button::setTitleColor(Color color, ControlState state) {
    states_[state].titleColor = color;
    updateContent();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    states_[state].image = std::move(image);
    updateContent();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    states_[state].backgroundImage = std::move(image);
    updateContent();
}

void Button::setContentEdgeInsets(EdgeInsets i) { contentInsets_ = i; setNeedsLayout(); }
void Button::setTitleEdgeInsets(EdgeInsets i) { titleInsets_ = i; setNeedsLayout(); }
void Button::setImageEdgeInsets(EdgeInsets i) { imageInsets_ = i; setNeedsLayout(); }
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
void Button::setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

void Button::stateDidChange() { updateContent(); }

void Button::updateContent() {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    titleLabel_->setHidden(titleLabel_->text().empty());
    imageView_->setImage(currentImage());
    imageView_->setHidden(!imageView_->image());
    setNeedsLayout();
}

Size Button::titleSize(Size limit) const {
    if (titleLabel_->text().empty()) return {};
    // The limit matters only when the label may shrink its font and the width is positive.
    // Otherwise the result is the text's natural size, which can exceed the limit, so callers
    // clamp it themselves.
    if (titleLabel_->adjustsFontSizeToFitWidth() && limit.width > 0) {
        const Size s = titleLabel_->fittedLayout(limit)->size();
        return {std::ceil(s.width), std::ceil(s.height)};
    }
    return TextLayout::measure(titleLabel_->text(), *titleLabel_->font());
}

Rect Button::backgroundRectForBounds(const Rect& bounds) const { return bounds; }

Rect Button::contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentInsets_); }

namespace {
// Places a box of `size` in `area` by the alignments.
Rect place(Size size, const Rect& area, ContentHorizontalAlignment h, ContentVerticalAlignment v) {
    // The box never exceeds the area, and Fill takes the area's whole length on that axis.
    // Centring is the starting point that the edge alignments override: 60 x 20 in a 100 x 44 area
    // at the origin, aligned right and centred vertically, lands at (40, 12).
    double w = h == ContentHorizontalAlignment::Fill ? area.width() : std::min(size.width, area.width());
    double ht = v == ContentVerticalAlignment::Fill ? area.height() : std::min(size.height, area.height());
    double x = area.x() + (area.width() - w) / 2;
    if (h == ContentHorizontalAlignment::Left) x = area.x();
    if (h == ContentHorizontalAlignment::Right) x = area.maxX() - w;
    double y = area.y() + (area.height() - ht) / 2;
    if (v == ContentVerticalAlignment::Top) y = area.y();
    if (v == ContentVerticalAlignment::Bottom) y = area.maxY() - ht;
    return {x, y, w, ht};
}
}  // namespace

// Image on the left, title on its right, the pair placed by the content alignment.
Rect Button::imageRectForContentRect(const Rect& content) const {
    auto img = currentImage();
    if (!img) return {content.x(), content.midY(), 0, 0};
    Size is = img->size();
    // Measures the title in the width left beside the image, as titleRectForContentRect does.
    Size ts = titleSize({std::max(0.0, content.width() - is.width), content.height()});
    Size pair{is.width + ts.width, std::max(is.height, ts.height)};
    // The width is the pair's but the height is the image's own, so a taller title does not move
    // the image vertically. With content 100 wide, an image of 20 and a title of 50, the centred
    // box starts at 15 and the image covers 15 to 35.
    Rect box = place({std::min(pair.width, content.width()), is.height}, content, hAlign_, vAlign_);
    Rect r{box.x(), box.y(), std::min(is.width, content.width()), box.height()};
    // With no title to share the row, Fill stretches the image across the content.
    if (hAlign_ == ContentHorizontalAlignment::Fill && ts.width == 0) r.size.width = content.width();
    // Insets come last, so they move or shrink the image without affecting the title's place.
    return r.inset(imageInsets_);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    auto img = currentImage();
    double iw = img ? std::min(img->size().width, content.width()) : 0;
    Size ts = titleSize({std::max(0.0, content.width() - iw), content.height()});
    // With no title the frame is an empty rectangle at the centre of the content.
    if (ts.width == 0) return {content.midX(), content.midY(), 0, 0};
    // The title gives way to the image: in content 60 wide, an image of 20 leaves a title of 50
    // only 40.
    double tw = std::min(ts.width, std::max(0.0, content.width() - iw));
    Size pair{iw + tw, ts.height};
    Rect box = place(pair, content, hAlign_, vAlign_);
    // Starts where the image ends. In the example of a 20-wide image and a 50-wide title in 100,
    // the box starts at 15 and the title covers 35 to 85. Under horizontal Fill the title takes
    // all the width beside the image.
    Rect r{box.x() + iw, box.y(), box.width() - iw, std::min(ts.height, content.height())};
    // Vertical Fill gives the label the full content height; other alignments keep the text's
    // height and place it by that alone.
    if (vAlign_ == ContentVerticalAlignment::Fill) r.size.height = content.height();
    else r.origin.y = place({tw, r.height()}, content, hAlign_, vAlign_).y();
    return r.inset(titleInsets_);
}

void Button::layoutSubviews() {
    Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

// Ignores the proposed size. A title of 50 x 18, an image of 20 x 20 and content insets of 5 on
// each side give 80 x 30. Title and image insets do not count, so they can push the parts beyond
// what this size allows for.
Size Button::sizeThatFits(Size) const {
    Size ts = titleSize();
    auto img = currentImage();
    Size is = img ? img->size() : Size{};
    Size s{ts.width + is.width, std::max(ts.height, is.height)};
    s.width += contentInsets_.left + contentInsets_.right;
    s.height += contentInsets_.top + contentInsets_.bottom;
    return {std::ceil(s.width), std::ceil(s.height)};
}

AccessibilityTraits Button::defaultAccessibilityTraits() const {
    // Adds the button trait to those the control reports, rather than replacing them.
    return AccessibilityTraitButton | Control::defaultAccessibilityTraits();
}

}  // namespace ui
