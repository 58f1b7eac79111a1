/*
 * Provides the sheet's titles, layout and button styles, and passes panel events on to a weakly
 * held delegate. One numbering runs through the titles, the buttons, the cancel and destructive
 * indices and the index given to the delegate, so any change to the title order has to keep the
 * stored indices in step. Layout stacks the content from the top down, and the height it reaches
 * decides where the sheet's top edge sits on the screen.
 */
#include "platform/ui/ActionSheet.h"

namespace ui {
namespace {
constexpr double kMargin = 8, kButtonHeight = 44;
const Color kButtonBlue = Color::rgba(0, 0.478, 1, 1);
}  // namespace

ActionSheet::ActionSheet() : titleLabel_(std::make_shared<Label>()) {
    setBackgroundColor(Color::colorWithWhite(0.85, 1));
    titleLabel_->setFont(Font::systemFontOfSize(13));
    titleLabel_->setTextColor(Color::grayColor());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(titleLabel_);
}

ActionSheet::~ActionSheet() = default;

std::shared_ptr<ActionSheet> ActionSheet::initWithTitle(std::string title,
                                                        std::weak_ptr<ActionSheetDelegate> delegate,
                                                        const std::string& cancelTitle,
                                                        const std::string& destructiveTitle,
                                                        const std::vector<std::string>& others) {
    // The order of the pushes fixes the indices: a destructive title, two others and a cancel
    // title get 0, 1, 2 and 3. Without a destructive title the others start at 0.
    auto s = std::make_shared<ActionSheet>();
    s->setTitle(std::move(title));
    s->delegate_ = std::move(delegate);
    if (!destructiveTitle.empty()) {
        s->titles_.push_back(destructiveTitle);
        s->destructiveIndex_ = 0;
    }
    for (auto& o : others) s->titles_.push_back(o);
    if (!cancelTitle.empty()) {
        s->titles_.push_back(cancelTitle);
        s->cancelIndex_ = static_cast<int>(s->titles_.size()) - 1;
    }
    return s;
}

void ActionSheet::setTitle(std::string t) {
    title_ = std::move(t);
    titleLabel_->setText(title_);
    setNeedsLayout();
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
    // The new button takes the cancel button's place and moves it up by one: with cancel at 3, the
    // new one gets 3 and cancel becomes 4. The index is shifted before titlesChanged runs, so that
    // call sees titles and index in agreement.
    int at = cancelIndex_ >= 0 ? cancelIndex_ : numberOfButtons();
    titles_.insert(titles_.begin() + at, title);
    if (cancelIndex_ >= 0) ++cancelIndex_;
    titlesChanged();
    return at;
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

void ActionSheet::styleButton(Button& b, int i) {
    b.setTitleColor(i == destructiveIndex_ ? Color::redColor() : kButtonBlue, ControlStateNormal);
    b.setBackgroundColor(Color::colorWithWhite(0.98, 1));
    b.layer()->setCornerRadius(6);
    b.titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystemFontOfSize(20) : Font::systemFontOfSize(20));
}

// Without a title and with two buttons plus cancel, the buttons sit at y 8 and 53, cancel at 105,
// and the sheet is 157 points high.
void ActionSheet::layoutSubviews() {
    Rect screen = hostBounds();
    double w = screen.width();
    double inner = w - 2 * kMargin;
    double y = kMargin;
    if (!title_.empty()) {
        Size ts = titleLabel_->sizeThatFits({inner - 16, 0});
        titleLabel_->setFrame({kMargin + 8, y + 6, inner - 16, ts.height});
        // The text height plus 6 points above and below.
        y += ts.height + 12;
    } else {
        titleLabel_->setFrame({});
    }
    // Index order top to bottom; the cancel button sits apart at the bottom.
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        if (i == cancelIndex_) continue;
        buttons_[static_cast<std::size_t>(i)]->setFrame({kMargin, y, inner, kButtonHeight});
        y += kButtonHeight + 1;
    }
    if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
        // The loop has already left 1 point after the last button, so this makes the gap above
        // cancel exactly kMargin.
        y += kMargin - 1;
        buttons_[static_cast<std::size_t>(cancelIndex_)]->setFrame({kMargin, y, inner, kButtonHeight});
        y += kButtonHeight;
    }
    y += kMargin;
    Rect f{0, screen.height() - y, w, y};
    // This runs during layout, so a frame that is already right is not set again.
    if (!(f == frame())) setFrame(f);
}

void ActionSheet::panelEvent(Event event, int index) {
    // The local shared_ptr keeps the delegate alive during the call; once the delegate has gone,
    // events are dropped.
    auto d = delegate();
    if (!d) return;
    switch (event) {
    case Event::WillPresent: d->willPresentActionSheet(this); break;
    case Event::DidPresent: d->didPresentActionSheet(this); break;
    case Event::ClickedButton: d->actionSheetClickedButtonAtIndex(this, index); break;
    case Event::WillDismiss: d->actionSheetWillDismissWithButtonIndex(this, index); break;
    case Event::DidDismiss: d->actionSheetDidDismissWithButtonIndex(this, index); break;
    }
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleActionSheets() { return visiblePanels<ActionSheet>(); }

}  // namespace ui
