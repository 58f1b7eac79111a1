#pragma once
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

// A stack of controllers under a navigation bar. The bar sits below the status bar (when shown);
// the top controller's view fills the rest, or reaches under the bar when the controller extends
// its layout under the top edge and the bar is translucent (or opaque bars are included).
class NavigationController : public ViewController {
public:
    NavigationController();
    ~NavigationController() override;
    static std::shared_ptr<NavigationController> initWithRootViewController(
        std::shared_ptr<ViewController> root);
    // For subclasses' factories: make the controller the root after construction.
    void setRootViewController(std::shared_ptr<ViewController> root);

    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override {
        return stack_.empty() ? std::vector<std::shared_ptr<ViewController>>{}
                              : std::vector<std::shared_ptr<ViewController>>{stack_.back()};
    }
    // The top controller's view frame for the current bar and status bar.
    Rect contentFrame() const;
    // Places bar and top view (after status-bar or layout setting changes).
    void layoutContent();

private:
    void showTop(bool animated);
    std::shared_ptr<NavigationBar> bar_;
    std::vector<std::shared_ptr<ViewController>> stack_;
    bool barHidden_ = false;
};

}  // namespace ui
