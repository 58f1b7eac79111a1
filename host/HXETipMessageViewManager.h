#pragma once
#include <memory>
#include <string>

namespace ui {
class View;
}

// Short-lived tips over a view.
class HXETipMessageViewManager {
public:
    static std::shared_ptr<HXETipMessageViewManager> defaultManager();

    // Shows the text over the view for kTipDuration seconds (through the installed host).
    void showMessage(const std::string& text, std::shared_ptr<ui::View> view);

    // The platform tip itself: a rounded dark label centred in the view, removed after
    // kTipDuration. A newer tip in the same view replaces the older one. Main thread.
    static void presentTip(const std::string& text, const std::shared_ptr<ui::View>& view);
    static constexpr double kTipDuration = 2.0;
};
