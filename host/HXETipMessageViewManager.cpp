/*
 * Shows a short text over a view and takes it away after a delay. A request goes from showMessage
 * to the host services, whose default body comes back to presentTip, where the label is built,
 * sized, added and given a timer. The label's tag is the only record of a tip already on screen.
 */
#include "host/HXETipMessageViewManager.h"

#include "host/Host.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {
// Marks our tip among the view's subviews, so that a newer one replaces it.
constexpr std::int64_t kTipTag = 0x7469700A;
// Added on both sides of the text, but only once to the height, so the text has 12 left and right
// and 6 above and below.
constexpr double kPadding = 12;
}  // namespace

std::shared_ptr<HXETipMessageViewManager> HXETipMessageViewManager::defaultManager() {
    static const auto manager = std::make_shared<HXETipMessageViewManager>();
    return manager;
}

void HXETipMessageViewManager::showMessage(const std::string& text, std::shared_ptr<ui::View> view) {
    host::services().showTipMessage(text, std::move(view));
}

void HXETipMessageViewManager::presentTip(const std::string& text, const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    // The loop runs over a copy, since removing a subview changes the view's own list.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(view->subviews()))
        if (sub->tag() == kTipTag) sub->removeFromSuperview();

    auto label = std::make_shared<ui::Label>();
    label->setTag(kTipTag);
    label->setText(text);
    label->setFont(ui::Font::systemFontOfSize(14));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setBackgroundColor(ui::Color::blackColor().withAlpha(0.75));
    label->layer()->setCornerRadius(6);
    label->setClipsToBounds(true);

    const ui::Rect b = view->bounds();
    // The whole label may take 80% of the view's width: in a view 320 wide that is 256, less 24 of
    // padding, so 232 for the text. Below a width of 30 the result would be negative, hence the
    // floor of 0.
    const double maxWidth = std::max(0.0, b.width() * 0.8 - 2 * kPadding);
    ui::Size fit = label->sizeThatFits({maxWidth, 0});
    const double w = std::min(fit.width, maxWidth) + 2 * kPadding;
    const double h = fit.height + kPadding;
    // Centred: text 100 wide gives w = 124, and in a view 320 wide x = 98.
    label->setFrame({(b.width() - w) * 0.5, (b.height() - h) * 0.5, w, h});
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin |
                               ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    label->setUserInteractionEnabled(false);
    view->addSubview(label);

    // Held weakly, so the timer does not keep a removed label alive. Each timer knows only its own
    // label, so the timer of a replaced tip cannot cut the newer one short.
    std::weak_ptr<ui::Label> weak = label;
    fnd::Timer::scheduledTimer(kTipDuration, false, [weak](fnd::Timer&) {
        if (auto l = weak.lock()) l->removeFromSuperview();
    });
}
