#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

class TextView;

// Optional operations, all with the platform's defaults.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* textView) { return true; }
    virtual bool textViewShouldEndEditing(TextView* textView) { return true; }
    virtual void textViewDidBeginEditing(TextView* textView) {}
    virtual void textViewDidEndEditing(TextView* textView) {}
    // `location`/`length` are byte offsets into the UTF-8 text.
    virtual bool textViewShouldChangeTextInRange(TextView* textView, std::size_t location,
                                                 std::size_t length, const std::string& text) {
        return true;
    }
    virtual void textViewDidChange(TextView* textView) {}
};

// Editable multi-line text. A tap makes it first responder when editable; becoming first
// responder posts the keyboard's will-show and did-show notifications and resigning posts
// will-hide and did-hide, each with the keyboard's begin and end frames in screen coordinates
// (see Keyboard.h). Typed text arrives through insertText/deleteBackward (the event dispatcher
// sends keyboard input to the first responder).
class TextView : public View {
public:
    explicit TextView(Rect frame = {});
    static std::shared_ptr<TextView> initWithFrame(Rect frame) {
        return std::make_shared<TextView>(frame);
    }

    const std::string& text() const { return text_; }
    void setText(std::string text);  // tells no delegate, as the platform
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
    // Caret at the end of the text (byte offset); editing always happens there.
    std::size_t caret() const { return text_.size(); }

    // Text inset from the bounds for the renderer: the platform's container inset plus padding.
    EdgeInsets textContainerInset() const { return {8, 5, 8, 5}; }
    std::shared_ptr<const TextLayout> drawingLayout() const;

    // Typing (only while first responder and editable; asks the delegate, tells it of changes).
    void insertText(const std::string& text);
    void deleteBackward();  // one UTF-8 character

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override {}
    void touchesMoved(const TouchSet& touches, const Event& event) override {}

protected:
    // An element whose value is its text; typing into it when editable.
    bool defaultIsAccessibilityElement() const override { return true; }
    std::string defaultAccessibilityValue() const override { return text_; }
    AccessibilityTraits defaultAccessibilityTraits() const override {
        return editable_ ? AccessibilityTraitTextEntry : AccessibilityTraitStaticText;
    }

private:
    void replace(std::size_t location, std::size_t length, const std::string& text);
    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
