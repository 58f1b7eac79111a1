/*
 * Implements an editable, wrapping text view over a UTF-8 string, with the selection held as two
 * byte offsets: anchor_ stays put while caret_ moves. Typing, deleting, cutting and pasting go
 * through replace(), which consults the delegate, while arrow keys and taps go through
 * moveCaretTo(). Being first responder is the condition for these edits, and gaining or losing it
 * starts or stops the caret's blinking and posts the keyboard notifications. Geometry is not
 * stored: each query asks TextLayout for the current text and width and shifts the result by
 * textOrigin().
 */
#include "platform/ui/TextView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>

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

TextView::~TextView() { stopBlink(); }

// Replaces everything and puts the caret at the end. Unlike replace(), it neither asks nor tells
// the delegate.
void TextView::setText(std::string text) {
    text_ = std::move(text);
    anchor_ = caret_ = text_.size();
}

// Moves an offset back to the first byte of its character, as UTF-8 continuation bytes have the
// form 10xxxxxx; one past the end is clamped. In "aé", offset 2 becomes 1 and 3 stays.
std::size_t TextView::boundary(std::size_t at) const {
    at = std::min(at, text_.size());
    while (at > 0 && at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
    return at;
}

std::size_t TextView::previousCharacter(std::size_t at) const {
    if (at == 0) return 0;
    // One byte back may land inside a character, and boundary() then finds its start.
    return boundary(at - 1);
}

std::size_t TextView::nextCharacter(std::size_t at) const {
    if (at >= text_.size()) return text_.size();
    ++at;
    while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// Ordered whichever way the selection was made, as the caret may lie before the anchor.
TextView::Range TextView::selectedRange() const {
    const std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    return {a, b - a};
}

void TextView::setSelectedRange(Range r) {
    const std::size_t from = boundary(r.location);
    // Compared by subtraction because from + length could overflow; a huge length simply selects
    // to the end.
    const std::size_t to = r.length > text_.size() - from ? text_.size() : boundary(from + r.length);
    anchor_ = from;
    caret_ = std::max(from, to);
    restartBlink();
}

// font_ is dereferenced for every layout, so null is replaced by the default font.
void TextView::setFont(std::shared_ptr<Font> font) { font_ = font ? std::move(font) : Font::systemFontOfSize(12); }

void TextView::setEditable(bool e) {
    editable_ = e;
    // The delegate may refuse and focus then stays, which is why the editing methods test
    // editable_ themselves.
    if (!e && isFirstResponder()) resignFirstResponder();
}

namespace {

std::shared_ptr<const TextLayout> editingLayout(const std::string& text, const Font& font, double width,
                                                TextAlignment alignment) {
    TextLayout::Options o;
    // A width of 0 or less would mean an unbounded layout to TextLayout, so a very narrow view
    // still wraps at 1 point.
    o.width = std::max(1.0, width);
    o.numberOfLines = 0;
    o.alignment = alignment;
    o.lineBreakMode = LineBreakMode::WordWrap;
    return TextLayout::layout(text, font, o);
}

}  // namespace

std::shared_ptr<const TextLayout> TextView::drawingLayout() const {
    if (text_.empty()) return nullptr;
    const EdgeInsets in = textContainerInset();
    return editingLayout(text_, *font_, bounds().width() - in.left - in.right, alignment_);
}

// Null as soon as there is text, so a placeholder and a drawing layout never exist together.
std::shared_ptr<const TextLayout> TextView::placeholderLayout() const {
    if (!text_.empty() || placeholder_.empty()) return nullptr;
    const EdgeInsets in = textContainerInset();
    return editingLayout(placeholder_, *font_, bounds().width() - in.left - in.right, alignment_);
}

Point TextView::textOrigin() const {
    const EdgeInsets in = textContainerInset();
    return {bounds().x() + in.left, bounds().y() + in.top};
}

bool TextView::isCaretVisible() const { return isFirstResponder() && caretOn_ && anchor_ == caret_; }

Rect TextView::caretRect() const {
    const Point o = textOrigin();
    // Without text the caret stands where the first line would, one line of the font high.
    const auto layout = drawingLayout() ? drawingLayout()
                                        : editingLayout(" ", *font_, bounds().width() - textContainerInset().left -
                                                                         textContainerInset().right, alignment_);
    const Rect r = layout->caretRect(text_.empty() ? 0 : caret_);
    return {o.x + r.x(), o.y + r.y(), 0, r.height()};
}

std::vector<Rect> TextView::selectionRects() const {
    std::vector<Rect> out;
    const auto layout = drawingLayout();
    if (!layout || anchor_ == caret_) return out;
    const Point o = textOrigin();
    const Range r = selectedRange();
    for (Rect s : layout->selectionRects(r.location, r.location + r.length))
        out.push_back({o.x + s.x(), o.y + s.y(), s.width(), s.height()});
    return out;
}

// Makes the caret visible at once and starts a full interval, so it does not vanish right after an
// edit or move. Without focus no timer is started.
void TextView::restartBlink() {
    caretOn_ = true;
    if (!isFirstResponder()) return;
    // A second timer running alongside would toggle the caret as well and upset the rhythm.
    stopBlink();
    // The repeating timer must not keep the view alive; once the view is gone, the next tick
    // cancels the timer.
    std::weak_ptr<View> weak = weak_from_this();
    blink_ = fnd::Timer::scheduledTimer(kBlinkInterval, true, [weak](fnd::Timer& t) {
        auto self = std::static_pointer_cast<TextView>(weak.lock());
        if (!self) {
            t.invalidate();
            return;
        }
        self->caretOn_ = !self->caretOn_;
    });
}

void TextView::stopBlink() {
    if (blink_) blink_->invalidate();
    blink_.reset();
}

bool TextView::becomeFirstResponder() {
    // Already focused counts as success, without asking the delegate or posting notifications
    // again.
    if (isFirstResponder()) return true;
    if (!editable_ || !window()) return false;
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (d) d->textViewDidBeginEditing(this);
    // Has to come after the base class has granted focus, as restartBlink() starts no timer before
    // that.
    restartBlink();
    postKeyboard(KeyboardWillShowNotification, keyboardFrame(false), keyboardFrame(true));
    postKeyboard(KeyboardDidShowNotification, keyboardFrame(false), keyboardFrame(true));
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto d = delegate();
    // A refusal leaves focus, selection and blinking as they were.
    if (d && !d->textViewShouldEndEditing(this)) return false;
    View::resignFirstResponder();
    stopBlink();
    // Losing focus collapses a selection to the caret.
    anchor_ = caret_;
    if (d) d->textViewDidEndEditing(this);
    postKeyboard(KeyboardWillHideNotification, keyboardFrame(true), keyboardFrame(false));
    postKeyboard(KeyboardDidHideNotification, keyboardFrame(true), keyboardFrame(false));
    return true;
}

// `location` must not exceed the text size, or std::string::replace throws. The delegate can veto
// before anything changes and is told last, when text and caret are both updated. Replacing 2
// bytes at 3 with "abc" leaves the caret at 6.
bool TextView::replace(std::size_t location, std::size_t length, const std::string& text) {
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRange(this, location, length, text)) return false;
    text_.replace(location, length, text);
    anchor_ = caret_ = location + text.size();
    restartBlink();
    if (d) d->textViewDidChange(this);
    return true;
}

void TextView::replaceSelection(const std::string& text) {
    const Range r = selectedRange();
    replace(r.location, r.length, text);
}

void TextView::insertText(const std::string& text) {
    if (!editable_ || !isFirstResponder() || text.empty()) return;
    replaceSelection(text);
}

void TextView::deleteBackward() {
    if (!editable_ || !isFirstResponder()) return;
    if (anchor_ != caret_) return replaceSelection({});
    if (caret_ == 0) return;
    // Takes all the bytes of the character before the caret, so a four-byte emoji goes in one step
    // and no partial UTF-8 is left.
    const std::size_t at = previousCharacter(caret_);
    replace(at, caret_ - at, {});
}

void TextView::deleteForward() {
    if (!editable_ || !isFirstResponder()) return;
    if (anchor_ != caret_) return replaceSelection({});
    if (caret_ >= text_.size()) return;
    replace(caret_, nextCharacter(caret_) - caret_, {});
}

// With `extend` the anchor stays where it is and the selection spans from there to the new caret.
void TextView::moveCaretTo(std::size_t at, bool extend) {
    caret_ = boundary(at);
    if (!extend) anchor_ = caret_;
    restartBlink();
}

void TextView::selectAll() {
    if (!isFirstResponder()) return;
    anchor_ = 0;
    caret_ = text_.size();
    restartBlink();
}

void TextView::copy() {
    const Range r = selectedRange();
    if (r.length > 0) Application::sharedApplication().pasteboard().setString(text_.substr(r.location, r.length));
}

void TextView::cut() {
    if (!editable_ || !isFirstResponder() || anchor_ == caret_) return;
    // Copied before the deletion, so the text is on the pasteboard even if the delegate then
    // refuses the change.
    copy();
    replaceSelection({});
}

void TextView::paste() {
    if (!editable_ || !isFirstResponder()) return;
    insertText(Application::sharedApplication().pasteboard().string());
}

// Returns true when the key was consumed, even if it changed nothing, such as Return in a view
// that is not editable.
bool TextView::keyDown(const KeyPress& k) {
    if (!isFirstResponder()) return false;
    const bool extend = k.shift();
    const Range sel = selectedRange();
    // The line around the caret: Home and End stop at line breaks.
    const std::size_t lineStart = caret_ == 0 ? 0 : [&] {
        // The search starts one before the caret, so a break right at the caret ends this line and
        // does not start it. In "ab\ncd" with the caret at 4, the line runs from 3 to 5.
        const std::size_t nl = text_.rfind('\n', caret_ - 1);
        return nl == std::string::npos ? 0 : nl + 1;
    }();
    // Without a further break find() returns npos, the largest value, and min turns it into the
    // end of the text.
    const std::size_t lineEnd = std::min(text_.find('\n', caret_), text_.size());
    switch (k.key) {
        case Key::Left:
            // Without Shift a selection collapses to its start, as desktop fields do.
            moveCaretTo(!extend && sel.length ? sel.location : previousCharacter(caret_), extend);
            return true;
        case Key::Right:
            // Mirrors Left: a selection collapses to its end.
            moveCaretTo(!extend && sel.length ? sel.location + sel.length : nextCharacter(caret_), extend);
            return true;
        case Key::Home:
        // Up goes to the start of the whole text, not one line up; Down likewise goes to its very
        // end.
        case Key::Up: moveCaretTo(k.key == Key::Home ? lineStart : 0, extend); return true;
        case Key::End:
        case Key::Down: moveCaretTo(k.key == Key::End ? lineEnd : text_.size(), extend); return true;
        case Key::Backspace: deleteBackward(); return true;
        case Key::Delete: deleteForward(); return true;
        case Key::Return: insertText("\n"); return true;
        case Key::Space: return true;  // arrives as typed text
        case Key::Escape:
        case Key::Tab: return false;
        case Key::Other: break;
    }
    if (!k.control()) return false;
    switch (k.letter) {
        case 'a': selectAll(); return true;
        case 'c': copy(); return true;
        case 'x': cut(); return true;
        case 'v': paste(); return true;
        default: return false;
    }
}

// Nothing happens on touch down; focus and caret wait for the touch to end.
void TextView::touchesBegan(const TouchSet&, const Event&) {}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    const Point p = touches.front()->locationInView(this);
    if (!bounds().contains(p)) return;
    // Also succeeds when the view already has focus, so a further tap just moves the caret.
    if (!becomeFirstResponder()) return;
    // Empty text has no layout, and the caret has nowhere else to go.
    if (auto layout = drawingLayout()) {
        const Point o = textOrigin();
        // Taking off the origin turns view coordinates into those of the layout box, the reverse
        // of caretRect().
        moveCaretTo(layout->indexAtPoint({p.x - o.x, p.y - o.y}), false);
    }
}

}  // namespace ui
