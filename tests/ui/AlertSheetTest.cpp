/*
 * Exercises alerts and action sheets: button indices, presses by index and by touch, delegate
 * calls, and how long a shown panel lives. One object acts as delegate for both kinds of panel and
 * writes each call to a single log as text. Comparing that log checks the order of the calls and,
 * for alerts, whether the panel was still on screen when each was made.
 */
#include "UiFixture.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"

#include <vector>

using namespace ui;

namespace {

struct Answers : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(AlertView* a, int i) override {
        // Visibility is read during the call, which pins the order: the click is reported while
        // the alert still shows, the dismissal once it has gone.
        log.push_back("clicked " + std::to_string(i) + (a->isVisible() ? " visible" : " gone"));
    }
    void alertViewDidDismissWithButtonIndex(AlertView* a, int i) override {
        log.push_back("dismissed " + std::to_string(i) + (a->isVisible() ? " visible" : " gone"));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet*, int i) override { log.push_back("sheet clicked " + std::to_string(i)); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet* s, int i) override {
        log.push_back("sheet dismissed " + std::to_string(i) + " tag " + std::to_string(s->tag()));
    }
};

class Modal : public UiFixture {
protected:
    // Google Test builds a new fixture object for each test, so every log starts empty.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST_F(Modal, AlertIndicesPressOrderAndLifetime) {
    std::weak_ptr<AlertView> weak;
    {
        // Cancel takes index 0 and the others follow in the order given: "OK" is 1, "More" is 2.
        // The block ends the test's own hold on the alert.
        auto alert = AlertView::initWithTitle("T", "M", answers, "Cancel", {"OK", "More"});
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(2), "More");
        alert->show();
        weak = alert;
    }
    // The application keeps the shown alert; it lies above every other window.
    auto shown = AlertView::visibleAlertViews();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Application::sharedApplication().visibleWindows().back(), shown[0]->alertWindow());
    // Drop the list before pressing, so that nothing in the test can keep the alert alive when its
    // expiry is checked.
    shown.clear();
    // The temporary pointer from lock lasts until the end of the full expression, so the alert
    // outlives the press even though dismissal drops it from the visible ones.
    ASSERT_TRUE(weak.lock()->pressButtonAtIndex(1));
    EXPECT_EQ(answers->log, (std::vector<std::string>{"clicked 1 visible", "dismissed 1 gone"}));
    EXPECT_TRUE(AlertView::visibleAlertViews().empty());
    EXPECT_TRUE(weak.expired());
}

TEST_F(Modal, AlertButtonsArePressedByTouchesAndWithoutADelegateOnlyClose) {
    auto alert = AlertView::initWithTitle("T", "", answers, "Cancel", {"OK"});
    alert->show();
    auto ok = alert->buttonAtIndex(1);
    ASSERT_TRUE(touches.tapView(*ok));
    EXPECT_EQ(answers->log, (std::vector<std::string>{"clicked 1 visible", "dismissed 1 gone"}));
    // Side by side: cancel on the left of the other button.
    EXPECT_LT(alert->buttonAtIndex(0)->frame().x(), ok->frame().x());

    // Without a delegate a press still closes the alert and returns true. Pressing again returns
    // false, as the alert is no longer shown.
    auto plain = AlertView::initWithTitle("T", "M", {}, "Known");
    plain->show();
    EXPECT_TRUE(plain->pressButtonAtIndex(0));
    EXPECT_FALSE(plain->isVisible());
    EXPECT_FALSE(plain->pressButtonAtIndex(0));
}

TEST_F(Modal, SheetIndicesDestructiveFirstCancelLast) {
    // The order is destructive, others, cancel. With "A" and "B" that gives Delete 0, A 1, B 2,
    // Cancel 3. An empty title adds no button and its index is -1.
    struct Case {
        std::string cancel, destructive;
        std::vector<std::string> others;
        int cancelIndex, destructiveIndex, count;
    } cases[] = {
        {"Cancel", "Delete", {}, 1, 0, 2},
        {"Cancel", "Delete", {"A", "B"}, 3, 0, 4},
        {"Cancel", "", {"A"}, 1, -1, 2},
        {"", "Delete", {"A"}, -1, 0, 2},
    };
    for (auto& c : cases) {
        auto s = ActionSheet::initWithTitle("t", answers, c.cancel, c.destructive, c.others);
        EXPECT_EQ(s->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(s->destructiveButtonIndex(), c.destructiveIndex);
        EXPECT_EQ(s->numberOfButtons(), c.count);
    }
    auto s = ActionSheet::initWithTitle("t", answers, "Cancel", "Delete");
    // The new button goes in ahead of Cancel: it takes index 1 and Cancel moves from 1 to 2.
    EXPECT_EQ(s->addButtonWithTitle("Extra"), 1);
    EXPECT_EQ(s->cancelButtonIndex(), 2);
}

TEST_F(Modal, SheetShowsAtTheBottomAndATouchOnDestructivePressesIndexZero) {
    auto sheet = ActionSheet::initWithTitle("Delete?", answers, "Cancel", "Delete");
    sheet->setTag(101);
    sheet->showInView(window.get());
    EXPECT_DOUBLE_EQ(sheet->frame().maxY(), 320);
    auto destructive = sheet->buttonAtIndex(0);
    // The destructive button lies above Cancel, matching the index order.
    EXPECT_LT(destructive->frame().y(), sheet->buttonAtIndex(1)->frame().y());
    ASSERT_TRUE(touches.tapView(*destructive));
    EXPECT_EQ(answers->log, (std::vector<std::string>{"sheet clicked 0", "sheet dismissed 0 tag 101"}));
    EXPECT_TRUE(ActionSheet::visibleActionSheets().empty());
    // Touches reach the screen again.
    EXPECT_EQ(Application::sharedApplication().eventDispatcher().hitTest({10, 10}), window.get());
}

// Shown and never dismissed: the reset lets the window go, and the panel with it.
TEST_F(Modal, PanelsLeftOnScreenAreDestroyedByTheApplicationReset) {
    // Reports its own destruction through a flag owned by the test, which can still be read once
    // the object is gone.
    struct Probe : AlertView {
        bool* destroyed;
        explicit Probe(bool* d) : destroyed(d) {}
        ~Probe() override { *destroyed = true; }
    };
    bool alertGone = false;
    std::weak_ptr<ActionSheet> sheet;
    {
        auto alert = std::make_shared<Probe>(&alertGone);
        alert->addButtonWithTitle("OK");
        alert->show();
        auto s = ActionSheet::initWithTitle("t", answers, "Cancel", "Delete");
        s->showInView(window.get());
        sheet = s;
    }
    // The block has dropped the test's pointers, so being shown is what keeps both panels alive
    // until the reset.
    ASSERT_FALSE(alertGone);
    ASSERT_FALSE(sheet.expired());
    Application::sharedApplication().reset();
    EXPECT_TRUE(alertGone);
    EXPECT_TRUE(sheet.expired());
    EXPECT_TRUE(answers->log.empty()) << "a reset is no button press";

    // One still held by its caller is no longer visible and can be shown again.
    auto kept = AlertView::initWithTitle("T", "M", answers, "Cancel");
    // Here the test's pointer keeps the alert alive through the reset. The press made while it is
    // off screen is refused and logs nothing, so the log holds just the two calls of the final
    // press.
    kept->show();
    Application::sharedApplication().reset();
    EXPECT_FALSE(kept->isVisible());
    EXPECT_FALSE(kept->pressButtonAtIndex(0));
    kept->show();
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(kept->pressButtonAtIndex(0));
    EXPECT_EQ(answers->log, (std::vector<std::string>{"clicked 0 visible", "dismissed 0 gone"}));
}

}  // namespace
