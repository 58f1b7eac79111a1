/*
 * Shows a message with either a spinner or a count of seconds beneath it, over the whole of a
 * covered view. The loading and countdown modes share the message label and hide each other's
 * lower part, and layoutBlock centres whichever pair is in use. A countdown is driven by a
 * repeating one-second timer whose handler lowers _second, redraws the count and finally stops the
 * timer, removes the panel and runs the completion. Positions come from the panel's size at the
 * moment a text is set, so the panel should have its final size before that.
 */
#include "editor/HXE_VideoEditorTipsPanel.h"

#include "editor/HXE_VideoEditorViewTopbar.h"
#include "platform/ui/Font.h"

#include <utility>

namespace {
constexpr double kBlockGap = 10;  // between the message and the spinner or count
}

HXE_VideoEditorTipsPanel::HXE_VideoEditorTipsPanel(ui::Rect frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    // It covers the editor, whose controls wait beneath it: a reader reads the panel alone.
    setAccessibilityViewIsModal(true);

    auto label = [&](double size) {
        auto l = ui::Label::initWithFrame(ui::RectZero);
        l->setBackgroundColor(ui::Color::clearColor());
        l->setFont(ui::Font::systemFontOfSize(size));
        l->setTextColor(ui::Color::whiteColor());
        addSubview(l);
        return l;
    };
    _textLabel = label(23);
    _countDownLabel = label(30);

    _loadingView = ui::ActivityIndicatorView::initWithActivityIndicatorStyle(ui::ActivityIndicatorViewStyle::WhiteLarge);
    addSubview(_loadingView);
}

std::string HXE_VideoEditorTipsPanel::defaultAccessibilityLabel() const { return _textLabel->text(); }

std::string HXE_VideoEditorTipsPanel::defaultAccessibilityValue() const {
    return _countDownLabel->isHidden() ? std::string() : HXE_VideoEditorViewTopbar::spokenText(double(_second));
}

ui::AccessibilityTraits HXE_VideoEditorTipsPanel::defaultAccessibilityTraits() const {
    return ui::AccessibilityTraitStaticText | ui::AccessibilityTraitUpdatesFrequently;
}

HXE_VideoEditorTipsPanel::~HXE_VideoEditorTipsPanel() {
    // The completion is dropped without being called.
    stopTimer();
}

void HXE_VideoEditorTipsPanel::showInView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    // Resizing the panel does not move the labels: they keep the places worked out for the earlier
    // size until the next layoutBlock.
    setFrame(view->bounds());
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    view->addSubview(shared_from_this());
}

void HXE_VideoEditorTipsPanel::hide() { removeFromSuperview(); }

void HXE_VideoEditorTipsPanel::setLoadingText(const std::string& text) {
    // The stored completion stays behind with no timer to run it, until hideInSecond replaces it
    // or cancelCountdown clears it.
    stopTimer();
    _countDownLabel->setHidden(true);
    _loadingView->setHidden(false);
    _textLabel->setText(text);
    _textLabel->sizeToFit();
    _loadingView->startAnimating();
    layoutBlock(*_loadingView);
}

void HXE_VideoEditorTipsPanel::hideInSecond(std::int64_t seconds, const std::string& tips,
                                            std::function<void()> completion) {
    _completionHandler = std::move(completion);
    _second = seconds;
    _countDownLabel->setHidden(false);
    _loadingView->setHidden(true);
    _textLabel->setText(tips);
    _textLabel->sizeToFit();
    _countDownLabel->setText(std::to_string(seconds));
    _countDownLabel->sizeToFit();
    layoutBlock(*_countDownLabel);

    // _timer is about to be overwritten, and an old timer left running would tick into this same
    // panel and count two seconds for each one.
    stopTimer();
    // The running timer holds the panel, so a hidden panel nobody else keeps still completes;
    // the panel holds the timer weakly, so stopping it (or the run loop letting it go) frees both.
    auto self = std::static_pointer_cast<HXE_VideoEditorTipsPanel>(shared_from_this());
    _timer = fnd::Timer::scheduledTimer(1.0, true, [self](fnd::Timer& timer) { self->timerHandler(timer); });
}

void HXE_VideoEditorTipsPanel::cancelCountdown() {
    stopTimer();
    _completionHandler = nullptr;
}

void HXE_VideoEditorTipsPanel::timerHandler(fnd::Timer&) {
    const std::int64_t n = _second;
    _second = n - 1;
    // Starting from 3, the ticks show 2, then 1, and the third hides the panel, so 3 lasts three
    // seconds. A start of zero or less ends at the first tick, one second in.
    if (n <= 1) {
        stopTimer();
        hide();
        // Taken out first: the completion may start another countdown on this panel.
        if (auto completion = std::exchange(_completionHandler, nullptr)) completion();
        return;
    }
    _countDownLabel->setText(std::to_string(n - 1));
    _countDownLabel->sizeToFit();
    placeBelowMessage(*_countDownLabel);
}

void HXE_VideoEditorTipsPanel::stopTimer() {
    if (auto timer = _timer.lock()) timer->invalidate();
    _timer.reset();
}

bool HXE_VideoEditorTipsPanel::isCounting() const {
    auto timer = _timer.lock();
    return timer && timer->isValid();
}

void HXE_VideoEditorTipsPanel::layoutBlock(ui::View& below) {
    const double W = frame().width(), H = frame().height();
    const ui::Size t = _textLabel->frame().size, b = below.frame().size;
    // With a height of 400, a message 28 high and a count 36 high, the message starts at (400 - 28
    // - 36 - 10) / 2 = 163 and the count at 201, leaving 163 below it.
    _textLabel->setFrame({(W - t.width) / 2, (H - t.height - b.height - kBlockGap) / 2, t.width, t.height});
    placeBelowMessage(below);
}

void HXE_VideoEditorTipsPanel::placeBelowMessage(ui::View& below) {
    const double W = frame().width();
    const ui::Rect t = _textLabel->frame();
    const ui::Size b = below.frame().size;
    below.setFrame({(W - b.width) / 2, t.y() + t.height() + kBlockGap, b.width, b.height});
}
