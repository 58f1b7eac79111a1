#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;
class Window;

// Optional operations, the platform's.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int buttonIndex) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* sheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* sheet, int buttonIndex) {}
    virtual void willPresentActionSheet(ActionSheet* sheet) {}
    virtual void didPresentActionSheet(ActionSheet* sheet) {}
};

// A list of choices rising from the bottom of the screen in a window of its own above every other
// window, over a dimmed backdrop. Button indices as the platform gives them: the destructive
// button first (0), then the others in order, the cancel button last. Pressing a button calls
// clicked-button-at-index, will-dismiss, takes the sheet away, then did-dismiss, all at once. A
// shown sheet is kept by the application until dismissed.
class ActionSheet : public View {
public:
    ActionSheet();
    ~ActionSheet() override;
    // `delegate` is held weakly. Empty titles mean no such button.
    static std::shared_ptr<ActionSheet> initWithTitle(std::string title,
                                                      std::weak_ptr<ActionSheetDelegate> delegate,
                                                      const std::string& cancelButtonTitle,
                                                      const std::string& destructiveButtonTitle,
                                                      const std::vector<std::string>& otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }

    // Adds before the cancel button (which stays last); returns the new button's index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }            // -1: none
    int destructiveButtonIndex() const { return destructiveIndex_; }  // -1: none
    int firstOtherButtonIndex() const;                                // -1: none
    bool isVisible() const { return visible_; }

    // The sheet covers the bottom of the screen; `view` only tells where it was asked for.
    void showInView(View* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // Test helper: presses button `index` the way a touch on it would (touch-up-inside).
    bool pressButtonAtIndex(int index);
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Window>& sheetWindow() const { return window_; }

    static std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets();

    void layoutSubviews() override;

private:
    void buildButtons();
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Window> window_;
};

}  // namespace ui
