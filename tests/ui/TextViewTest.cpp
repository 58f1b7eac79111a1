/*
 * Makes a text view first responder, by tapping it or by asking it directly, and checks what
 * follows: keyboard notifications, delegate calls, and text typed through the event dispatcher. It
 * also checks the refusals, where a delegate, a read-only setting or a missing window keeps the
 * responder from changing.
 */
#include "UiFixture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"

#include <vector>

using namespace ui;

namespace {

// The change entries record the whole text at the time of the call, so the log shows the result of
// each edit. Clearing allowEnd makes the delegate refuse to end editing.
struct Watcher : TextViewDelegate {
    std::vector<std::string> log;
    bool allowEnd = true;
    void textViewDidBeginEditing(TextView*) override { log.push_back("begin"); }
    void textViewDidEndEditing(TextView*) override { log.push_back("end"); }
    bool textViewShouldEndEditing(TextView*) override { return allowEnd; }
    void textViewDidChange(TextView* t) override { log.push_back("change:" + t->text()); }
};

class TextViews : public UiFixture {};

TEST_F(TextViews, FirstResponderPostsKeyboardNotificationsWithTheEndFrame) {
    auto text = TextView::initWithFrame({15, 20, 290, 75});
    window->addSubview(text);
    auto watcher = std::make_shared<Watcher>();
    text->setDelegate(watcher);
    std::vector<std::pair<std::string, Rect>> seen;
    // The number is not read; the object only serves as the observer for both registrations.
    auto observer = std::make_shared<int>(0);
    for (auto name : {KeyboardWillShowNotification, KeyboardWillHideNotification})
        fnd::NotificationCenter::defaultCenter().addObserver(observer, name, [&](const fnd::Notification& n) {
            const Rect* end = n.info<Rect>(KeyboardFrameEndUserInfoKey);
            // A failed ASSERT leaves only this lambda, not the test; the entry is then missing and
            // the size checks on seen fail too.
            ASSERT_NE(end, nullptr);
            seen.emplace_back(n.name, *end);
        });

    ASSERT_TRUE(touches.tapView(*text));
    EXPECT_TRUE(text->isFirstResponder());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, KeyboardWillShowNotification);
    expectRect(seen[0].second, 0, 320 - 162, 568, 162);  // landscape keyboard

    auto& d = Application::sharedApplication().eventDispatcher();
    d.typeText("Hi");
    d.typeText("é");
    d.typeBackspace();  // one character, two bytes
    EXPECT_EQ(text->text(), "Hi");

    // The refused attempt must leave no trace: the log below holds a single "end", and seen grows
    // by one hide notification only after the second attempt.
    watcher->allowEnd = false;
    EXPECT_FALSE(text->resignFirstResponder());
    watcher->allowEnd = true;
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_FALSE(text->isFirstResponder());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, KeyboardWillHideNotification);
    EXPECT_EQ(watcher->log, (std::vector<std::string>{"begin", "change:Hi", "change:Hié", "change:Hi", "end"}));
    EXPECT_FALSE(d.typeText("x"));  // nobody takes text now
}

TEST_F(TextViews, ReadOnlyOrDetachedViewsDoNotTakeTheKeyboard) {
    auto text = TextView::initWithFrame({0, 0, 100, 40});
    EXPECT_FALSE(text->becomeFirstResponder());  // in no window
    window->addSubview(text);
    text->setEditable(false);
    EXPECT_FALSE(text->becomeFirstResponder());
    text->setEditable(true);
    EXPECT_TRUE(text->becomeFirstResponder());
    // The test still holds the view, so it is the removal that resigns here, not the view's
    // destruction.
    text->removeFromSuperview();  // leaving the window resigns
    EXPECT_EQ(Application::sharedApplication().firstResponder(), nullptr);
}

}  // namespace
