#pragma once
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// An item of a navigation bar. With a custom view the bar shows that view as it is (its own
// targets act); a titled item shows a button that sends the item's action.
class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem* sender)>;

    static std::shared_ptr<BarButtonItem> initWithCustomView(std::shared_ptr<View> view);
    // `target` gates the action (held weakly).
    static std::shared_ptr<BarButtonItem> initWithTitle(std::string title, BarButtonItemStyle style,
                                                        std::weak_ptr<void> target, Action action);

    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    BarButtonItemStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }

    // Sends the action if its target is alive.
    void sendAction();

private:
    std::shared_ptr<View> customView_;
    std::string title_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    double width_ = 0;
    std::weak_ptr<void> target_;
    bool hasTarget_ = false;
    Action action_;
};

}  // namespace ui
