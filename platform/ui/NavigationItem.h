/*
 * Holds what a navigation bar shows for one controller and tells a single listener when a setter
 * has run. The notification carries no details, so the listener reads the getters again. The item
 * keeps no reference to the bar beyond what the handler captures.
 */
#pragma once
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

// What a controller shows in a navigation bar while it is on top.
class NavigationItem {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h);

    // The bar showing this item listens here (one listener).
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

private:
    // With no bar listening the handler is empty and the change is just stored; a bar set later
    // reads the current values.
    void changed() {
        if (changed_) changed_();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_, right_;
    bool hidesBack_ = false;
    // Setting a new handler replaces the previous one, and an empty one stops notifications.
    std::function<void()> changed_;
};

}  // namespace ui
