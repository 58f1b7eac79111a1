#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Window;

// What alerts and action sheets share: a panel of titled buttons shown in a window of its own
// above every other window (alert level) over a dimmed backdrop, pressed by a touch or by
// pressButtonAtIndex. A press reports the click, then dismisses: will-dismiss, the panel goes,
// did-dismiss, all at once. While shown, the application keeps the panel's window and the
// window keeps the panel; the panel holds its window weakly, so that nothing is left in a cycle
// once the application lets the window go (dismissed, or the application reset).
class ButtonPanel : public View {
public:
    ~ButtonPanel() override;

    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }  // -1: none
    // False once the window has gone, even when no one dismissed the panel.
    bool isVisible() const { return visible_ && !window_.expired(); }

    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // The button view for an index (present once shown), e.g. to touch it by its frame.
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // Test helper: presses button `index` the way a touch on it would (touch-up-inside).
    bool pressButtonAtIndex(int index);

protected:
    ButtonPanel() = default;

    // Opens the panel's window, builds the buttons, lays out and shows; nothing while shown.
    void present();
    // Rebuilds the buttons after the titles changed (only while shown).
    void titlesChanged();
    // The panel's window while shown.
    std::shared_ptr<Window> panelWindow() const { return window_.lock(); }
    // Where the panel lays itself out: its window, or the screen before it is shown.
    Rect hostBounds() const;
    // Panels of type T shown now, lowest window first.
    template <class T>
    static std::vector<std::shared_ptr<T>> visiblePanels() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& p : allVisiblePanels())
            if (auto t = std::dynamic_pointer_cast<T>(p)) out.push_back(std::move(t));
        return out;
    }

    // Colours and fonts of the button at `index`, fresh from Button::buttonWithType(Custom).
    virtual void styleButton(Button& button, int index) = 0;
    // What the delegate hears, in this order; the button index is -1 around presenting.
    enum class Event { WillPresent, DidPresent, ClickedButton, WillDismiss, DidDismiss };
    virtual void panelEvent(Event event, int buttonIndex) = 0;

    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    std::vector<std::shared_ptr<Button>> buttons_;

private:
    static std::vector<std::shared_ptr<ButtonPanel>> allVisiblePanels();
    void buildButtons();
    bool visible_ = false;
    std::weak_ptr<Window> window_;
};

}  // namespace ui
