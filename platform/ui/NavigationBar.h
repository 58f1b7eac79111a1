#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>

namespace ui {

class NavigationItem;

enum class BarStyle { Default = 0, Black = 1 };
enum class BarMetrics { Default = 0, Compact = 1 };

// The bar at the top of a navigation controller: background (image or bar tint), the top item's
// left and right views at the edges and its title in the middle. 44 points high.
class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});
    ~NavigationBar() override;
    static constexpr double kHeight = 44;
    static constexpr double kItemMargin = 8;

    void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics);
    std::shared_ptr<Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s);
    Color tintColor() const { return tint_; }
    void setTintColor(Color c);
    Color barTintColor() const { return barTint_; }
    void setBarTintColor(Color c) { barTint_ = c; }
    // Opaque when it has a background image or is set not translucent.
    bool isTranslucent() const;
    void setTranslucent(bool t) { translucent_ = t; }

    // The item shown (the top controller's); kept weakly.
    std::shared_ptr<NavigationItem> topItem() const { return item_.lock(); }
    void setTopItem(const std::shared_ptr<NavigationItem>& item);
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;

private:
    void syncItemViews();
    std::map<BarMetrics, std::shared_ptr<Image>> backgrounds_;
    BarStyle style_ = BarStyle::Default;
    Color tint_ = Color::rgba(0, 0.478, 1, 1);
    Color barTint_ = Color::rgba(0.97, 0.97, 0.97, 1);
    bool translucent_ = true;
    std::weak_ptr<NavigationItem> item_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> leftView_, rightView_, titleView_;
};

}  // namespace ui
