#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class Window;

// Optional operations, the platform's.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) {}
    virtual void willPresentAlertView(AlertView* alertView) {}
    virtual void didPresentAlertView(AlertView* alertView) {}
};

// A modal alert: a box with title, message and buttons, centred in a window of its own above
// every other window (alert level) over a dimmed backdrop, drawn and touched like any view. The
// cancel button is index 0 when there is one, the others follow in order. Pressing a button
// calls clicked-button-at-index, will-dismiss, takes the alert away, then did-dismiss, all at
// once. A shown alert is kept by the application until dismissed.
class AlertView : public View {
public:
    AlertView();
    ~AlertView() override;
    // `delegate` is held weakly; none for an alert whose buttons only close it.
    static std::shared_ptr<AlertView> initWithTitle(std::string title, std::string message,
                                                    std::weak_ptr<AlertViewDelegate> delegate,
                                                    const std::string& cancelButtonTitle,
                                                    const std::vector<std::string>& otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::string& message() const { return message_; }
    void setMessage(std::string m);
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }  // -1: none
    int firstOtherButtonIndex() const;                       // -1: none
    bool isVisible() const { return visible_; }

    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // The button view for an index (present once shown), e.g. to touch it by its frame.
    std::shared_ptr<Button> buttonAtIndex(int index) const;
    // Test helper: presses button `index` the way a touch on it would (touch-up-inside).
    bool pressButtonAtIndex(int index);
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Label>& messageLabel() const { return messageLabel_; }
    // Its window while shown.
    const std::shared_ptr<Window>& alertWindow() const { return window_; }

    // Alerts shown now, lowest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

    void layoutSubviews() override;

private:
    void buildButtons();
    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Window> window_;
};

}  // namespace ui
