#pragma once
#include "platform/ui/ButtonPanel.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheet;

// Optional operations, the platform's.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet* /*sheet*/, int /*buttonIndex*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet* /*sheet*/, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet* /*sheet*/, int /*buttonIndex*/) {}
    virtual void willPresentActionSheet(ActionSheet* /*sheet*/) {}
    virtual void didPresentActionSheet(ActionSheet* /*sheet*/) {}
};

// A list of choices rising from the bottom of the screen in a window of its own above every other
// window, over a dimmed backdrop. Button indices as the platform gives them: the destructive
// button first (0), then the others in order, the cancel button last. Pressing a button calls
// clicked-button-at-index, will-dismiss, takes the sheet away, then did-dismiss, all at once. A
// shown sheet is kept by the application until dismissed.
class ActionSheet : public ButtonPanel {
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
    int destructiveButtonIndex() const { return destructiveIndex_; }  // -1: none
    int firstOtherButtonIndex() const;                                // -1: none

    // The sheet covers the bottom of the screen; `view` only tells where it was asked for.
    void showInView(View*) { present(); }

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    std::shared_ptr<Window> sheetWindow() const { return panelWindow(); }

    static std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets();

    void layoutSubviews() override;

protected:
    void styleButton(Button& button, int index) override;
    void panelEvent(Event event, int buttonIndex) override;

private:
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    int destructiveIndex_ = -1;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace ui
