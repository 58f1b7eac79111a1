/*
 * Creates bar items around either a custom view or a title with an action, and sends that action
 * only while the item is enabled and its target, if it had one, lives.
 */
#include "platform/ui/BarButtonItem.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::initWithCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle(std::string title, BarButtonItemStyle style,
                                                            std::weak_ptr<void> target, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    // Recorded now because an expired weak pointer cannot tell "never had a target" from "target
    // gone". An item created without a live target sends its action ungated.
    item->hasTarget_ = !target.expired();
    item->target_ = std::move(target);
    item->action_ = std::move(action);
    return item;
}

void BarButtonItem::sendAction() {
    if (!enabled_ || !action_) return;
    if (hasTarget_ && target_.expired()) return;
    action_(this);
}

}  // namespace ui
