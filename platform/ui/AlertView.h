#pragma once
#include "platform/ui/ButtonPanel.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertView;

// Optional operations, the platform's.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView* /*alertView*/, int /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView* /*alertView*/, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView* /*alertView*/, int /*buttonIndex*/) {}
    virtual void willPresentAlertView(AlertView* /*alertView*/) {}
    virtual void didPresentAlertView(AlertView* /*alertView*/) {}
};

// A modal alert: a box with title, message and buttons, centred in a window of its own above
// every other window (alert level) over a dimmed backdrop, drawn and touched like any view. The
// cancel button is index 0 when there is one, the others follow in order. Pressing a button
// calls clicked-button-at-index, will-dismiss, takes the alert away, then did-dismiss, all at
// once. A shown alert is kept by the application until dismissed.
class AlertView : public ButtonPanel {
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
    int firstOtherButtonIndex() const;  // -1: none

    void show() { present(); }

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Label>& messageLabel() const { return messageLabel_; }
    // Its window while shown.
    std::shared_ptr<Window> alertWindow() const { return panelWindow(); }

    // Alerts shown now, lowest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

    void layoutSubviews() override;

protected:
    void styleButton(Button& button, int index) override;
    void panelEvent(Event event, int buttonIndex) override;

private:
    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
};

}  // namespace ui
