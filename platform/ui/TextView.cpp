#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

namespace ui {
namespace {

void postKeyboard(const char* name, Rect begin, Rect end) {
    fnd::UserInfo info;
    info[KeyboardFrameBeginUserInfoKey] = begin;
    info[KeyboardFrameEndUserInfoKey] = end;
    info[KeyboardAnimationDurationUserInfoKey] = kKeyboardAnimationDuration;
    info[KeyboardAnimationCurveUserInfoKey] = 7;
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

}  // namespace

TextView::TextView(Rect frame) : View(frame), font_(Font::systemFontOfSize(12)) {
    setBackgroundColor(Color::whiteColor());
}

void TextView::setText(std::string text) { text_ = std::move(text); }

void TextView::setFont(std::shared_ptr<Font> font) { font_ = font ? std::move(font) : Font::systemFontOfSize(12); }

void TextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) resignFirstResponder();
}

std::shared_ptr<const TextLayout> TextView::drawingLayout() const {
    if (text_.empty()) return nullptr;
    EdgeInsets in = textContainerInset();
    TextLayout::Options o;
    o.width = std::max(1.0, bounds().width() - in.left - in.right);
    o.numberOfLines = 0;
    o.alignment = alignment_;
    o.lineBreakMode = LineBreakMode::WordWrap;
    return TextLayout::layout(text_, *font_, o);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!editable_ || !window()) return false;
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (d) d->textViewDidBeginEditing(this);
    postKeyboard(KeyboardWillShowNotification, keyboardFrame(false), keyboardFrame(true));
    postKeyboard(KeyboardDidShowNotification, keyboardFrame(false), keyboardFrame(true));
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto d = delegate();
    if (d && !d->textViewShouldEndEditing(this)) return false;
    View::resignFirstResponder();
    if (d) d->textViewDidEndEditing(this);
    postKeyboard(KeyboardWillHideNotification, keyboardFrame(true), keyboardFrame(false));
    postKeyboard(KeyboardDidHideNotification, keyboardFrame(true), keyboardFrame(false));
    return true;
}

void TextView::replace(std::size_t location, std::size_t length, const std::string& text) {
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRange(this, location, length, text)) return;
    text_.replace(location, length, text);
    if (d) d->textViewDidChange(this);
}

void TextView::insertText(const std::string& text) {
    if (!editable_ || !isFirstResponder() || text.empty()) return;
    replace(text_.size(), 0, text);
}

void TextView::deleteBackward() {
    if (!editable_ || !isFirstResponder() || text_.empty()) return;
    // Back over continuation bytes to the start of the last UTF-8 character.
    std::size_t at = text_.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
    replace(at, text_.size() - at, {});
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    if (bounds().contains(touches.front()->locationInView(this))) becomeFirstResponder();
}

}  // namespace ui
