#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace ui {

class TextView;

// Optional operations, all with the platform's defaults.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* /*textView*/) { return true; }
    virtual bool textViewShouldEndEditing(TextView* /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(TextView* /*textView*/) {}
    virtual void textViewDidEndEditing(TextView* /*textView*/) {}
    // `location`/`length` are byte offsets into the UTF-8 text.
    virtual bool textViewShouldChangeTextInRange(TextView* /*textView*/, std::size_t /*location*/,
                                                 std::size_t /*length*/, const std::string& /*text*/) {
        return true;
    }
    virtual void textViewDidChange(TextView* /*textView*/) {}
};

// Editable multi-line text. A tap makes it first responder when editable and puts the caret
// where it landed; becoming first responder posts the keyboard's will-show and did-show
// notifications and resigning posts will-hide and did-hide, each with the keyboard's begin and
// end frames in screen coordinates (see Keyboard.h). Typed text arrives through insertText /
// deleteBackward / keyDown (the event dispatcher sends keyboard input to the first responder).
//
// Editing is at a selection: a caret (empty selection) or a range, both byte offsets into the
// UTF-8 text that always fall on character boundaries. The caret blinks on the run loop while
// editing (on for kBlinkInterval, off as long) and shows steadily after each key. Copy, cut
// and paste use the application's pasteboard. With no text the placeholder shows in
// placeholderColor, lighter than the text.
class TextView : public View {
public:
    static constexpr double kBlinkInterval = 0.5;
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    explicit TextView(Rect frame = {});
    ~TextView() override;
    static std::shared_ptr<TextView> initWithFrame(Rect frame) {
        return std::make_shared<TextView>(frame);
    }

    const std::string& text() const { return text_; }
    void setText(std::string text);  // tells no delegate, as the platform; caret to the end
    const std::shared_ptr<Font>& font() const { return font_; }  // never none (system 12)
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    // Held weakly.
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
    // The moving end of the selection (byte offset); the caret when nothing is selected.
    std::size_t caret() const { return caret_; }
    Range selectedRange() const;
    // Clamped to the text and to character boundaries.
    void setSelectedRange(Range r);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c) { placeholderColor_ = c; }

    // Whether the renderer draws the caret now (editing, no selection, blink phase on).
    bool isCaretVisible() const;
    // The caret and the selection in this view's coordinates.
    Rect caretRect() const;
    std::vector<Rect> selectionRects() const;

    // Text inset from the bounds for the renderer: the platform's container inset plus padding.
    EdgeInsets textContainerInset() const { return {8, 5, 8, 5}; }
    std::shared_ptr<const TextLayout> drawingLayout() const;
    std::shared_ptr<const TextLayout> placeholderLayout() const;

    // Typing (only while first responder and editable; asks the delegate, tells it of changes).
    void insertText(const std::string& text);
    void deleteBackward();  // the selection, else one UTF-8 character before the caret
    void deleteForward();   // the selection, else one UTF-8 character after it
    // Cursor keys (Shift extends the selection), Home/End (of the line), Backspace/Delete,
    // Return (a line break), Control+A/C/X/V. False for keys it does not use, and while not
    // editing.
    bool keyDown(const KeyPress& key);
    void selectAll();
    void copy();
    void cut();
    void paste();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& /*touches*/, const Event& /*event*/) override {}

protected:
    // An element whose value is its text; typing into it when editable.
    bool defaultIsAccessibilityElement() const override { return true; }
    std::string defaultAccessibilityValue() const override { return text_; }
    AccessibilityTraits defaultAccessibilityTraits() const override {
        return editable_ ? AccessibilityTraitTextEntry : AccessibilityTraitStaticText;
    }

private:
    bool replace(std::size_t location, std::size_t length, const std::string& text);
    void replaceSelection(const std::string& text);
    void moveCaretTo(std::size_t at, bool extend);
    std::size_t previousCharacter(std::size_t at) const;
    std::size_t nextCharacter(std::size_t at) const;
    std::size_t boundary(std::size_t at) const;
    Point textOrigin() const;
    void restartBlink();
    void stopBlink();

    std::string text_;
    std::string placeholder_;
    Color placeholderColor_ = Color::rgba(0.78, 0.78, 0.80, 1);
    std::size_t anchor_ = 0, caret_ = 0;
    bool caretOn_ = true;
    std::shared_ptr<fnd::Timer> blink_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
