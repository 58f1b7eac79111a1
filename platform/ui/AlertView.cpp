/*
 * Builds an alert's box out of two labels and the panel's buttons, and sizes it to its text.
 * Button titles collect in titles_, where a title's position is the index handed to callers and,
 * later, to the delegate. One index may be marked as cancel, which changes that button's font and
 * its place in the box. Layout runs from top to bottom with a running height, and the final height
 * then sets the alert's own centred frame. Panel events go the other way, out to the delegate
 * while it is alive.
 */
#include "platform/ui/AlertView.h"

namespace ui {
namespace {
constexpr double kWidth = 270, kPad = 16, kButtonHeight = 44;
const Color kButtonBlue = Color::rgba(0, 0.478, 1, 1);
}  // namespace

AlertView::AlertView()
    : titleLabel_(std::make_shared<Label>()), messageLabel_(std::make_shared<Label>()) {
    // Separator lines show through the half-point gaps between the buttons.
    setBackgroundColor(Color::colorWithWhite(0.8, 1));
    layer()->setCornerRadius(7);
    setClipsToBounds(true);
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    messageLabel_->setFont(Font::systemFontOfSize(13));
    for (auto* l : {titleLabel_.get(), messageLabel_.get()}) {
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        l->setLineBreakMode(LineBreakMode::WordWrap);
    }
    addSubview(titleLabel_);
    addSubview(messageLabel_);
}

AlertView::~AlertView() = default;

std::shared_ptr<AlertView> AlertView::initWithTitle(std::string title, std::string message,
                                                    std::weak_ptr<AlertViewDelegate> delegate,
                                                    const std::string& cancelButtonTitle,
                                                    const std::vector<std::string>& others) {
    auto a = std::make_shared<AlertView>();
    a->setTitle(std::move(title));
    a->setMessage(std::move(message));
    a->delegate_ = std::move(delegate);
    // Added ahead of the others, so the cancel button gets index 0. With an empty title no button
    // is added, cancelIndex_ is left as it was, and the first of the others takes index 0.
    if (!cancelButtonTitle.empty()) a->cancelIndex_ = a->addButtonWithTitle(cancelButtonTitle);
    for (auto& o : others) a->addButtonWithTitle(o);
    return a;
}

void AlertView::setTitle(std::string t) {
    title_ = std::move(t);
    titleLabel_->setText(title_);
    setNeedsLayout();
}

void AlertView::setMessage(std::string m) {
    message_ = std::move(m);
    messageLabel_->setText(message_);
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    // Runs after the push, so the new title is already in titles_ when the panel reacts.
    titlesChanged();
    return static_cast<int>(titles_.size()) - 1;
}

int AlertView::firstOtherButtonIndex() const {
    // With cancel at 0 and two more buttons this gives 1; with cancel alone it gives -1.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::styleButton(Button& b, int i) {
    b.setTitleColor(kButtonBlue, ControlStateNormal);
    b.setBackgroundColor(Color::colorWithWhite(0.97, 1));
    b.titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
}

void AlertView::layoutSubviews() {
    double inner = kWidth - 2 * kPad;
    double y = 20;
    // An empty title takes no height, whatever the label would measure.
    Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({inner, 0});
    titleLabel_->setFrame({kPad, y, inner, ts.height});
    y += ts.height;
    Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits({inner, 0});
    // The gap belongs to the message. A title 20 high and a message 16 high bring y to 20 + 20 + 4
    // + 16 + 20 = 80 before the buttons.
    if (ms.height > 0) y += 4;
    messageLabel_->setFrame({kPad, y, inner, ms.height});
    y += ms.height + 20;
    // Two buttons side by side (cancel on the left); otherwise stacked with cancel at the bottom.
    if (buttons_.size() == 2) {
        // Index 0 goes left unless index 1 is the cancel button. Each button is 134.75 wide and
        // the right one starts at 135.25, which leaves the half-point gap.
        int left = cancelIndex_ == 1 ? 1 : 0;
        buttons_[static_cast<std::size_t>(left)]->setFrame({0, y + 0.5, kWidth / 2 - 0.25, kButtonHeight});
        buttons_[static_cast<std::size_t>(1 - left)]->setFrame({kWidth / 2 + 0.25, y + 0.5, kWidth / 2 - 0.25, kButtonHeight});
        y += kButtonHeight + 0.5;
    } else {
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
            // Skipped here and placed after the loop, so it ends up lowest whatever its index.
            if (i == cancelIndex_) continue;
            buttons_[static_cast<std::size_t>(i)]->setFrame({0, y + 0.5, kWidth, kButtonHeight});
            y += kButtonHeight + 0.5;
        }
        // An index outside buttons_ adds no row. From y = 80, three stacked buttons end at 80 + 3
        // * 44.5 = 213.5.
        if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
            buttons_[static_cast<std::size_t>(cancelIndex_)]->setFrame({0, y + 0.5, kWidth, kButtonHeight});
            y += kButtonHeight + 0.5;
        }
    }
    Rect screen = hostBounds();
    Rect f{(screen.width() - kWidth) / 2, (screen.height() - y) / 2, kWidth, y};
    // Once the frame has settled, a further layout pass does not set it again.
    if (!(f == frame())) setFrame(f);
}

void AlertView::panelEvent(Event event, int index) {
    // The local shared pointer keeps the delegate alive through the call, even if the callback
    // drops its last other owner.
    auto d = delegate();
    if (!d) return;
    switch (event) {
    case Event::WillPresent: d->willPresentAlertView(this); break;
    case Event::DidPresent: d->didPresentAlertView(this); break;
    case Event::ClickedButton: d->alertViewClickedButtonAtIndex(this, index); break;
    case Event::WillDismiss: d->alertViewWillDismissWithButtonIndex(this, index); break;
    case Event::DidDismiss: d->alertViewDidDismissWithButtonIndex(this, index); break;
    }
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() { return visiblePanels<AlertView>(); }

}  // namespace ui
