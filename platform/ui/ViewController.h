#pragma once
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class NavigationController;
class NavigationItem;

// The platform's rectangle edges (extended layout).
using RectEdge = std::uint32_t;
inline constexpr RectEdge RectEdgeNone = 0;
inline constexpr RectEdge RectEdgeTop = 1 << 0;
inline constexpr RectEdge RectEdgeLeft = 1 << 1;
inline constexpr RectEdge RectEdgeBottom = 1 << 2;
inline constexpr RectEdge RectEdgeRight = 1 << 3;
inline constexpr RectEdge RectEdgeAll = 0xF;

// Manages one screen's view. The view is made on first use (loadView, then viewDidLoad). Modal
// presentation puts the presented controller's view over the presenting one in the same window;
// the presenting controller keeps the presented one until it is dismissed. Transitions finish on
// the run loop after kTransitionDuration (animated) or on the next turn (not animated); then the
// did-appear/did-disappear callbacks run, then the completion.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    static constexpr double kTransitionDuration = 0.35;

    // Loads the view when needed.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Default: a plain view with the main screen's bounds, flexible width and height.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // True between will-appear and will-disappear.
    bool isVisible() const { return appearState_ == Appearing || appearState_ == Appeared; }

    const std::string& title() const { return title_; }
    virtual void setTitle(std::string t);

    // Modal presentation. Refused with a log line (and no completion) while this controller
    // already presents one, while a transition runs, or when its view is in no window.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // On the presenting controller: dismisses what it presents; on a presented one: itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) {
        presentViewController(std::move(controller), animated);
    }
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Containment (navigation controllers).
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    std::shared_ptr<NavigationController> navigationController() const;
    const std::shared_ptr<NavigationItem>& navigationItem();

    // The application's status bar orientation.
    InterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*o*/, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation /*o*/, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
    // False: while this is on show, the device turning leaves the interface as it is
    // (Application::interfaceFollowsDevice).
    virtual bool shouldAutorotate() const { return true; }

    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const {
        return StatusBarAnimation::Fade;
    }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    // Applies this controller's status-bar preferences to the application.
    void setNeedsStatusBarAppearanceUpdate();

    RectEdge edgesForExtendedLayout() const { return edges_; }
    void setEdgesForExtendedLayout(RectEdge e);
    bool extendedLayoutIncludesOpaqueBars() const { return includesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool b);
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool b) { adjustsInsets_ = b; }

    // --- used by windows, containers and rotation (not for screens to call) ------------------
    // Appearance bookkeeping: calls will/did appear/disappear once per change, forwarding to
    // children and to what this controller presents.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Rotation callbacks through this controller, its children and its presented controller.
    void rotationWillBegin(InterfaceOrientation o, double duration);
    void rotationAnimates(InterfaceOrientation o, double duration);
    void rotationDidEnd(InterfaceOrientation from);
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllers() const { return {}; }

    // Set by containers on the controllers they hold.
    void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }

private:
    enum AppearState { Disappeared, Appearing, Appeared, Disappearing };
    void finishPresentation(std::shared_ptr<ViewController> presented, bool animated,
                            std::function<void()> completion);
    void finishDismissal(std::shared_ptr<ViewController> presented, bool animated,
                         std::function<void()> completion);

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<NavigationItem> navigationItem_;
    AppearState appearState_ = Disappeared;
    bool appearAnimated_ = false;
    bool beingPresented_ = false, beingDismissed_ = false, transitioning_ = false;
    RectEdge edges_ = RectEdgeAll;
    bool includesOpaqueBars_ = false;
    bool adjustsInsets_ = true;
};

}  // namespace ui
