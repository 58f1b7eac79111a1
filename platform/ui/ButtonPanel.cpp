/*
 * Shows a panel of buttons in a window of its own and turns presses into events and a dismissal.
 * present() opens the window, builds the buttons from titles_ and hands the window to the
 * application; a press reports ClickedButton and then runs dismissWithClickedButtonIndex, which
 * takes it all down again. visible_ and the weak window_ together decide isVisible(), which guards
 * presenting, dismissing and pressing. The panel must be owned by a shared_ptr, since these steps
 * call shared_from_this().
 */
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

Rect ButtonPanel::hostBounds() const {
    auto w = window_.lock();
    return w ? w->bounds() : Screen::mainScreen().bounds();
}

void ButtonPanel::titlesChanged() {
    // While hidden nothing is needed, because present() builds the buttons from the titles of that
    // moment.
    if (isVisible()) buildButtons();
}

void ButtonPanel::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    // The action holds the panel weakly: a strong capture would form a cycle of panel, button and
    // action that keeps them all alive.
    std::weak_ptr<ButtonPanel> weak = self;
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = Button::buttonWithType(ButtonType::Custom);
        b->setTitle(titles_[static_cast<std::size_t>(i)], ControlStateNormal);
        styleButton(*b, i);
        b->addTarget(std::weak_ptr<void>(self),
                     [weak, i](Control*) {
                         if (auto p = weak.lock()) {
                             if (!p->isVisible()) return;
                             p->panelEvent(Event::ClickedButton, i);
                             // If the click handler has already dismissed the panel, this call
                             // finds it not visible and returns, so the dismiss events are not
                             // sent twice.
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
    if (isVisible()) return;
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    visible_ = true;
    auto window = Window::initWithFrame(Screen::mainScreen().bounds());
    // window_ does not own the window, so the local variable holds it until retainModalView.
    window_ = window;
    window->setWindowLevel(WindowLevelAlert);
    window->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    buildButtons();
    window->addSubview(self);
    layoutIfNeeded();
    Application::sharedApplication().retainModalView(window);
    panelEvent(Event::WillPresent, -1);
    window->makeKeyAndVisible();
    panelEvent(Event::DidPresent, -1);
}

void ButtonPanel::dismissWithClickedButtonIndex(int index, bool) {
    if (!isVisible()) return;
    // Letting the window go may let the panel go too: keep both to the end.
    auto self = std::static_pointer_cast<ButtonPanel>(shared_from_this());
    auto window = window_.lock();
    panelEvent(Event::WillDismiss, index);
    visible_ = false;
    removeFromSuperview();
    window->setHidden(true);
    window_.reset();
    Application::sharedApplication().releaseModalView(window.get());
    panelEvent(Event::DidDismiss, index);
}

bool ButtonPanel::pressButtonAtIndex(int index) {
    auto b = buttonAtIndex(index);
    // buttons_ keeps its entries after a dismissal, so finding a button is not enough and
    // visibility is checked too.
    if (!isVisible() || !b) return false;
    b->sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

std::vector<std::shared_ptr<ButtonPanel>> ButtonPanel::allVisiblePanels() {
    std::vector<std::shared_ptr<ButtonPanel>> out;
    for (auto& w : Application::sharedApplication().visibleWindows())
        for (auto& s : w->subviews())
            if (auto p = std::dynamic_pointer_cast<ButtonPanel>(s); p && p->isVisible()) out.push_back(p);
    return out;
}

}  // namespace ui
