#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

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
    if (visible_) buildButtons();
    return static_cast<int>(titles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? titles_[static_cast<std::size_t>(i)] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int i) const {
    return i >= 0 && i < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(i)] : nullptr;
}

void AlertView::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    std::weak_ptr<AlertView> weak = self;
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(titles_[static_cast<std::size_t>(i)], ControlStateNormal);
        b->setTitleColor(kButtonBlue, ControlStateNormal);
        b->setBackgroundColor(Color::colorWithWhite(0.97, 1));
        b->titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
        b->addTarget(std::weak_ptr<void>(self),
                     [weak, i](Control*) {
                         if (auto a = weak.lock()) {
                             if (!a->visible_) return;
                             if (auto d = a->delegate()) d->alertViewClickedButtonAtIndex(a.get(), i);
                             a->dismissWithClickedButtonIndex(i, true);
                         }
                     },
                     ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(std::move(b));
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    double inner = kWidth - 2 * kPad;
    double y = 20;
    Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({inner, 0});
    titleLabel_->setFrame({kPad, y, inner, ts.height});
    y += ts.height;
    Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits({inner, 0});
    if (ms.height > 0) y += 4;
    messageLabel_->setFrame({kPad, y, inner, ms.height});
    y += ms.height + 20;
    // Two buttons side by side (cancel on the left); otherwise stacked with cancel at the bottom.
    if (buttons_.size() == 2) {
        int left = cancelIndex_ == 1 ? 1 : 0;
        buttons_[static_cast<std::size_t>(left)]->setFrame({0, y + 0.5, kWidth / 2 - 0.25, kButtonHeight});
        buttons_[static_cast<std::size_t>(1 - left)]->setFrame({kWidth / 2 + 0.25, y + 0.5, kWidth / 2 - 0.25, kButtonHeight});
        y += kButtonHeight + 0.5;
    } else {
        for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
            if (i == cancelIndex_) continue;
            buttons_[static_cast<std::size_t>(i)]->setFrame({0, y + 0.5, kWidth, kButtonHeight});
            y += kButtonHeight + 0.5;
        }
        if (cancelIndex_ >= 0 && cancelIndex_ < static_cast<int>(buttons_.size())) {
            buttons_[static_cast<std::size_t>(cancelIndex_)]->setFrame({0, y + 0.5, kWidth, kButtonHeight});
            y += kButtonHeight + 0.5;
        }
    }
    Rect screen = window_ ? window_->bounds() : Screen::mainScreen().bounds();
    Rect f{(screen.width() - kWidth) / 2, (screen.height() - y) / 2, kWidth, y};
    if (!(f == frame())) setFrame(f);
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    visible_ = true;
    window_ = Window::initWithFrame(Screen::mainScreen().bounds());
    window_->setWindowLevel(WindowLevelAlert);
    window_->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    buildButtons();
    window_->addSubview(self);
    layoutIfNeeded();
    Application::sharedApplication().retainModalView(self);
    if (auto d = delegate()) d->willPresentAlertView(this);
    window_->makeKeyAndVisible();
    if (auto d = delegate()) d->didPresentAlertView(this);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(this, index);
    visible_ = false;
    removeFromSuperview();
    if (window_) window_->setHidden(true);
    window_.reset();
    Application::sharedApplication().releaseModalView(this);
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(this, index);
}

bool AlertView::pressButtonAtIndex(int index) {
    auto b = buttonAtIndex(index);
    if (!visible_ || !b) return false;
    b->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() {
    std::vector<std::shared_ptr<AlertView>> out;
    for (auto& w : Application::sharedApplication().visibleWindows())
        for (auto& s : w->subviews())
            if (auto a = std::dynamic_pointer_cast<AlertView>(s); a && a->visible_) out.push_back(a);
    return out;
}

}  // namespace ui
