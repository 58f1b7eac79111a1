/*
 * Setters store the new value before calling changed(), so a bar that reads the item back inside
 * the handler sees it; setting an equal value notifies as well.
 */
#include "platform/ui/NavigationItem.h"

namespace ui {

void NavigationItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool h) {
    hidesBack_ = h;
    changed();
}

}  // namespace ui
