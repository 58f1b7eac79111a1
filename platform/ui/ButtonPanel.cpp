#include "platform/ui/ButtonPanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

ButtonPanel::~ButtonPanel() = default;

std::string ButtonPanel::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? titles_[static_cast<std::size_t>(i)] : std::string();
}

std::shared_ptr<Button> ButtonPanel::buttonAtIndex(int i) const {
    return i >= 0 && i < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(i)] : nullptr;
}

Rect ButtonPanel::hostBounds() const { return window_ ? window_->bounds() : Screen::mainScreen().bounds(); }

void ButtonPanel::titlesChanged() {
    if (visible_) buildButtons();
}

void ButtonPanel::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    std::weak_ptr<ButtonPanel> weak = self;
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(titles_[static_cast<std::size_t>(i)], ControlStateNormal);
        styleButton(*b, i);
        b->addTarget(std::weak_ptr<void>(self),
                     [weak, i](Control*) {
                         if (auto p = weak.lock()) {
                             if (!p->visible_) return;
                             p->panelClickedButtonAtIndex(i);
                             p->dismissWithClickedButtonIndex(i, true);
                         }
                     },
                     ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(std::move(b));
    }
    setNeedsLayout();
}

void ButtonPanel::present() {
    if (visible_) return;
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    visible_ = true;
    window_ = Window::initWithFrame(Screen::mainScreen().bounds());
    window_->setWindowLevel(WindowLevelAlert);
    window_->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    buildButtons();
    window_->addSubview(self);
    layoutIfNeeded();
    Application::sharedApplication().retainModalView(self);
    panelWillPresent();
    window_->makeKeyAndVisible();
    panelDidPresent();
}

void ButtonPanel::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    panelWillDismiss(index);
    visible_ = false;
    removeFromSuperview();
    if (window_) window_->setHidden(true);
    window_.reset();
    Application::sharedApplication().releaseModalView(this);
    panelDidDismiss(index);
}

bool ButtonPanel::pressButtonAtIndex(int index) {
    auto b = buttonAtIndex(index);
    if (!visible_ || !b) return false;
    b->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

std::vector<std::shared_ptr<ButtonPanel>> ButtonPanel::visiblePanels() {
    std::vector<std::shared_ptr<ButtonPanel>> out;
    for (auto& w : Application::sharedApplication().visibleWindows())
        for (auto& s : w->subviews())
            if (auto p = std::dynamic_pointer_cast<ButtonPanel>(s); p && p->visible_) out.push_back(p);
    return out;
}

}  // namespace ui
