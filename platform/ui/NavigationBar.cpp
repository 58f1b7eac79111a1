/*
 * Presents one navigation item by turning its title and custom views into subviews of the bar.
 * syncItemViews() pulls them in when an item is set and again whenever the item reports a change;
 * layoutSubviews() later positions them. The bar holds the item weakly, while the handler it
 * installs on the item holds a plain pointer to the bar, so that handler must be removed whenever
 * the two part.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"

namespace ui {

NavigationBar::NavigationBar(Rect frame) : View(frame), titleLabel_(std::make_shared<Label>()) {
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    setBackgroundColor(barTint_);
}

// The item can outlive the bar, so its handler is cleared here before the bar pointer inside it
// dangles.
NavigationBar::~NavigationBar() {
    if (auto item = item_.lock()) item->setChangeHandler({});
}

// A null image erases the entry, so the map never stores a null image.
void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics) {
    if (image) backgrounds_[metrics] = std::move(image);
    else backgrounds_.erase(metrics);
}

std::shared_ptr<Image> NavigationBar::backgroundImageForBarMetrics(BarMetrics metrics) const {
    auto it = backgrounds_.find(metrics);
    return it == backgrounds_.end() ? nullptr : it->second;
}

// Replaces the bar tint, background colour and title colour together, so custom values set earlier
// are lost.
void NavigationBar::setBarStyle(BarStyle s) {
    style_ = s;
    barTint_ = s == BarStyle::Black ? Color::rgba(0.1, 0.1, 0.1, 1) : Color::rgba(0.97, 0.97, 0.97, 1);
    setBackgroundColor(barTint_);
    titleLabel_->setTextColor(s == BarStyle::Black ? Color::whiteColor() : Color::blackColor());
}

void NavigationBar::setTintColor(Color c) {
    tint_ = c;
    setNeedsLayout();
}

bool NavigationBar::isTranslucent() const {
    // Only the Default image forces the bar opaque; one set for Compact alone leaves the flag in
    // charge.
    if (backgroundImageForBarMetrics(BarMetrics::Default)) return false;
    return translucent_;
}

void NavigationBar::setTopItem(const std::shared_ptr<NavigationItem>& item) {
    // Clearing comes before installing, so setting the same item again still ends with a live
    // handler.
    if (auto old = item_.lock()) old->setChangeHandler({});
    item_ = item;
    if (item) {
        NavigationBar* self = this;  // the handler is dropped before the bar goes
        item->setChangeHandler([self] { self->syncItemViews(); });
    }
    syncItemViews();
}

void NavigationBar::syncItemViews() {
    auto item = item_.lock();
    auto want = [](const std::shared_ptr<BarButtonItem>& b) { return b ? b->customView() : nullptr; };
    std::shared_ptr<View> left = item ? want(item->leftBarButtonItem()) : nullptr;
    std::shared_ptr<View> right = item ? want(item->rightBarButtonItem()) : nullptr;
    std::shared_ptr<View> title = item ? item->titleView() : nullptr;
    auto swap = [this](std::shared_ptr<View>& slot, std::shared_ptr<View> v) {
        // An unchanged view stays where it is in the subview order. The superview test below
        // leaves alone a view that has since moved to another parent.
        if (slot == v) return;
        if (slot && slot->superview() == this) slot->removeFromSuperview();
        slot = std::move(v);
        if (slot) addSubview(slot);
    };
    swap(leftView_, left);
    swap(rightView_, right);
    swap(titleView_, title);
    titleLabel_->setText(item && !title ? item->title() : std::string());
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    double leftEdge = kItemMargin, rightEdge = b.width() - kItemMargin;
    if (leftView_) {
        Rect f = leftView_->frame();
        leftView_->setFrame({kItemMargin, (b.height() - f.height()) / 2, f.width(), f.height()});
        leftEdge = kItemMargin + f.width() + kItemMargin;
    }
    if (rightView_) {
        Rect f = rightView_->frame();
        double x = b.width() - kItemMargin - f.width();
        rightView_->setFrame({x, (b.height() - f.height()) / 2, f.width(), f.height()});
        rightEdge = x - kItemMargin;
    }
    // The title is centred on the bar while it fits between the items.
    double inset = std::max(leftEdge, b.width() - rightEdge);
    // The larger side inset is applied to both sides to keep the box centred. In a 320 point bar
    // with only a 60 point left view, the insets are 76 and 8, so the box starts at 76, is 168
    // wide and centres on 160.
    Rect titleBox{inset, 0, std::max(0.0, b.width() - 2 * inset), b.height()};
    if (titleView_) {
        Rect f = titleView_->frame();
        titleView_->setFrame({b.midX() - f.width() / 2, (b.height() - f.height()) / 2, f.width(), f.height()});
    }
    titleLabel_->setFrame(titleBox);
}

}  // namespace ui
