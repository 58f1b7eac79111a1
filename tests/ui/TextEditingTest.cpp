// The text view as a desktop text field: caret, selection, editing keys, clipboard, blinking.
#include "UiFixture.h"
#include "platform/ui/TextView.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

KeyPress key(Key k, std::uint32_t mods = KeyModifierNone) { return {k, mods, 0}; }
KeyPress ctrl(char letter) { return {Key::Other, KeyModifierControl, letter}; }

class TextEditing : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        text = TextView::initWithFrame({15, 20, 290, 75});
        text->setFont(Font::systemFontOfSize(16));
        window->addSubview(text);
        text->setText("My best run");
        ASSERT_TRUE(text->becomeFirstResponder());
    }
    bool press(const KeyPress& k) { return Application::sharedApplication().eventDispatcher().keyDown(k); }
    void type(const std::string& s) { Application::sharedApplication().eventDispatcher().typeText(s); }
    std::shared_ptr<TextView> text;
};

TEST_F(TextEditing, CursorKeysMoveTheCaretAndEditWhereItIs) {
    EXPECT_EQ(text->caret(), 11u);  // setText puts it at the end
    ASSERT_TRUE(press(key(Key::Home)));
    type("Our ");
    EXPECT_EQ(text->text(), "Our My best run");
    press(key(Key::Delete));  // the "M"
    press(key(Key::Backspace));  // the space before it
    EXPECT_EQ(text->text(), "Oury best run");
    press(key(Key::End));
    press(key(Key::Left));
    type("!");
    EXPECT_EQ(text->text(), "Oury best ru!n");
    // A multi-byte character is one step and one deletion; composed text arrives whole.
    text->setText("a\xe4\xbd\xa0" "b");  // a 你 b
    press(key(Key::Left));
    press(key(Key::Left));
    EXPECT_EQ(text->caret(), 1u);
    press(key(Key::Delete));
    EXPECT_EQ(text->text(), "ab");
    type("\xe4\xbd\xa0\xe5\xa5\xbd");  // 你好 from an input method
    EXPECT_EQ(text->text(), "a\xe4\xbd\xa0\xe5\xa5\xbd" "b");
    EXPECT_EQ(text->caret(), 7u);
    // Keys the field does not use go elsewhere; Space is text, not a key, here.
    EXPECT_FALSE(press(key(Key::Escape)));
    EXPECT_TRUE(press(key(Key::Space)));
}

TEST_F(TextEditing, ShiftSelectsAndTypingReplacesTheSelection) {
    press(key(Key::Home));
    for (int i = 0; i < 2; ++i) press(key(Key::Right, KeyModifierShift));
    EXPECT_EQ(text->selectedRange(), (TextView::Range{0, 2}));
    EXPECT_FALSE(text->isCaretVisible());  // a selection shows instead of the caret
    EXPECT_FALSE(text->selectionRects().empty());
    type("Our");
    EXPECT_EQ(text->text(), "Our best run");
    press(key(Key::End, KeyModifierShift));  // from the caret after "Our"
    EXPECT_EQ(text->selectedRange(), (TextView::Range{3, 9}));
    press(key(Key::Left));  // collapses to the selection's start
    EXPECT_EQ(text->selectedRange(), (TextView::Range{3, 0}));
    press(key(Key::Home, KeyModifierShift));
    press(key(Key::Backspace));
    EXPECT_EQ(text->text(), " best run");
}

TEST_F(TextEditing, CopyCutAndPasteGoThroughTheApplicationsPasteboard) {
    struct Board : Pasteboard {
        std::string text;
        std::string string() const override { return text; }
        void setString(const std::string& t) override { text = t; }
    };
    auto board = std::make_shared<Board>();
    Application::sharedApplication().setPasteboard(board);
    press(ctrl('a'));
    press(ctrl('c'));
    EXPECT_EQ(board->text, "My best run");
    press(key(Key::End));
    for (int i = 0; i < 3; ++i) press(key(Key::Left, KeyModifierShift));
    press(ctrl('x'));
    EXPECT_EQ(board->text, "run");
    EXPECT_EQ(text->text(), "My best ");
    press(key(Key::Home));
    press(ctrl('v'));
    EXPECT_EQ(text->text(), "runMy best ");
    board->text = "";
    press(ctrl('v'));  // nothing to paste changes nothing
    EXPECT_EQ(text->text(), "runMy best ");
}

TEST_F(TextEditing, TheCaretBlinksOnTheRunLoopAndStandsStillAfterAKey) {
    EXPECT_TRUE(text->isCaretVisible());
    advance(TextView::kBlinkInterval + 0.01);
    EXPECT_FALSE(text->isCaretVisible());
    advance(TextView::kBlinkInterval);
    EXPECT_TRUE(text->isCaretVisible());
    advance(TextView::kBlinkInterval);
    EXPECT_FALSE(text->isCaretVisible());
    press(key(Key::Left));
    EXPECT_TRUE(text->isCaretVisible());
    advance(TextView::kBlinkInterval - 0.05);
    EXPECT_TRUE(text->isCaretVisible());  // the phase restarted with the key
    // The caret sits between the characters: left of the last one after one step back.
    const Rect before = text->caretRect();
    press(key(Key::End));
    EXPECT_GT(text->caretRect().x(), before.x());
    EXPECT_GT(text->caretRect().height(), 10);
    text->resignFirstResponder();
    EXPECT_FALSE(text->isCaretVisible());
    EXPECT_FALSE(press(key(Key::Left)));  // not editing: the key is not taken
}

TEST_F(TextEditing, ATapPlacesTheCaretWhereItLands) {
    text->resignFirstResponder();
    const Rect end = [&] {
        text->becomeFirstResponder();
        return text->caretRect();
    }();
    text->resignFirstResponder();
    // Just left of the text's start, in the first line.
    ASSERT_TRUE(touches.tap(text->convertPointToView({text->textContainerInset().left + 1, end.midY()}, nullptr)));
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_EQ(text->caret(), 0u);
}

TEST_F(TextEditing, ThePlaceholderShowsOnlyWithoutTextAndIsLighterThanText) {
    text->setTextColor(Color::grayColor());
    text->setPlaceholder("Title");
    EXPECT_EQ(text->placeholderLayout(), nullptr);  // there is text
    text->setText("");
    ASSERT_NE(text->placeholderLayout(), nullptr);
    const Color p = text->placeholderColor(), t = text->textColor();
    EXPECT_GT(p.red + p.green + p.blue, t.red + t.green + t.blue + 0.5);
}

}  // namespace
