/*
 * Checks the order and timing of view controller callbacks, and the frames and rotation that go
 * with them. Screens append a line to a shared log at each callback, and the tests compare the
 * whole log, so an extra, missing or misplaced call fails. Time moves only when a test calls
 * advance or runs the pending run loop work, which makes it possible to look at the state in the
 * middle of a transition. Tests clear the log after setting up, so that what they compare covers
 * one transition or rotation.
 */
#include "UiFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/foundation/Log.h"

#include <functional>
#include <vector>

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Records "<name>.<event>" for each callback, without calling the base class versions. The log is
// held by reference and written even in the destructor, so it must outlive every Screen.
struct Screen : ViewController {
    Screen(std::string n, Log& l) : name(std::move(n)), log(l) {}
    ~Screen() override { log.push_back(name + ".destroyed"); }
    void viewDidLoad() override { log.push_back(name + ".didLoad"); }
    void viewWillAppear(bool) override { log.push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log.push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log.push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log.push_back(name + ".didDisappear"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double d) override {
        log.push_back(name + ".rotate" + std::to_string(o) + "@" + std::to_string(d).substr(0, 3));
    }
    std::string name;
    Log& log;
};

// The log outlives the window (TearDown drops the window first).
class Controllers : public UiFixture {
protected:
    Log log;
};

TEST_F(Controllers, ViewLoadsLazilyOnce) {
    auto c = std::make_shared<Screen>("a", log);
    EXPECT_FALSE(c->isViewLoaded());
    auto& v = c->view();
    // The second call must add no further didLoad to the log.
    c->view();
    EXPECT_EQ(log, Log{"a.didLoad"});
    EXPECT_EQ(v->viewController(), c.get());
}

TEST_F(Controllers, ModalCompletionRunsAfterTheTransitionAndTheAppearanceCalls) {
    auto root = std::make_shared<Screen>("root", log);
    window->setRootViewController(root);
    EXPECT_EQ(log, (Log{"root.didLoad", "root.willAppear", "root.didAppear"}));
    log.clear();

    auto modal = std::make_shared<Screen>("modal", log);
    root->presentViewController(modal, true, [&] { log.push_back("presented"); });
    // Loading and both will-callbacks happen inside the present call; the did-callbacks and the
    // completion wait for the transition to end.
    EXPECT_EQ(log, (Log{"modal.didLoad", "root.willDisappear", "modal.willAppear"}));
    EXPECT_EQ(modal->view()->window(), window.get());
    // Stops 0.01 seconds short of the end: still three entries, so nothing is reported early.
    advance(ViewController::kTransitionDuration - 0.01);
    EXPECT_EQ(log.size(), 3u);
    advance(0.01);
    EXPECT_EQ(log, (Log{"modal.didLoad", "root.willDisappear", "modal.willAppear", "root.didDisappear",
                        "modal.didAppear", "presented"}));
    EXPECT_EQ(window->topViewController(), modal.get());
    log.clear();

    std::weak_ptr<ViewController> weakModal = modal;
    modal->dismissViewControllerAnimated(true, [&] { log.push_back("dismissed"); });
    // Drops the test's own reference, so the modal lives on only through what the transition
    // holds. "modal.destroyed" as the last entry shows that this lasts until the completion has
    // run.
    modal.reset();
    advance(ViewController::kTransitionDuration);
    // The completion comes after both sides' did-callbacks; the screen goes once it is done.
    EXPECT_EQ(log, (Log{"modal.willDisappear", "root.willAppear", "modal.didDisappear", "root.didAppear",
                        "dismissed", "modal.destroyed"}));
    EXPECT_TRUE(weakModal.expired());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Controllers, UnanimatedTransitionsStillCompleteOnTheRunLoopAndBadRequestsAreRefused) {
    auto root = std::make_shared<Screen>("root", log);
    window->setRootViewController(root);
    auto modal = std::make_shared<Screen>("modal", log);
    bool done = false;
    root->presentViewController(modal, false, [&] { done = true; });
    // Even without animation the completion does not run inside the call, so a caller can finish
    // its own work first.
    EXPECT_FALSE(done);
    fnd::RunLoop::main().runPending();
    EXPECT_TRUE(done);

    fnd::LogCapture capture;
    int extra = 0;
    // Refused because root is already presenting modal. This request and the orphan's each log one
    // line, and neither completion runs.
    root->presentViewController(std::make_shared<Screen>("second", log), false, [&] { ++extra; });
    auto orphan = std::make_shared<Screen>("orphan", log);  // its view is in no window
    orphan->presentViewController(std::make_shared<Screen>("third", log), false, [&] { ++extra; });
    // Gives a wrongly queued completion time to run; without this, a count of zero would prove
    // little.
    advance(1);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(Controllers, RotationReachesRootAndPresentedControllers) {
    auto root = std::make_shared<Screen>("root", log);
    window->setRootViewController(root);
    auto modal = std::make_shared<Screen>("modal", log);
    root->presentViewController(modal, false);
    // Lets the presentation finish, so that its callbacks are cleared from the log and only the
    // rotation is compared.
    advance(0.1);
    log.clear();
    Application::sharedApplication().rotateToInterfaceOrientation(InterfaceOrientationPortrait, 0.3);
    EXPECT_EQ(log, (Log{"root.rotate1@0.3", "modal.rotate1@0.3"}));
    EXPECT_EQ(root->interfaceOrientation(), InterfaceOrientationPortrait);
    expectRect(window->frame(), 0, 0, 320, 568);
    expectRect(root->view()->frame(), 0, 0, 320, 568);  // follows by autoresizing
}

// A screen that keeps its orientation holds the interface still wherever it is on show: as a
// root, inside a navigation controller, presented, or in a window behind another one.
TEST_F(Controllers, AScreenOnShowThatKeepsItsOrientationHoldsTheInterfaceStill) {
    // Behaves as a Screen, constructors included, but refuses to rotate.
    struct Fixed : Screen {
        using Screen::Screen;
        bool shouldAutorotate() const override { return false; }
    };
    auto& app = Application::sharedApplication();
    // Declared outside the cases because the last one creates a window that must stay on show
    // while the loop checks it; the loop then drops it.
    std::shared_ptr<Window> above;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"root", [&] { window->setRootViewController(std::make_shared<Fixed>("fixed", log)); }},
        {"in a navigation controller",
         [&] { window->setRootViewController(NavigationController::initWithRootViewController(std::make_shared<Fixed>("fixed", log))); }},
        {"presented",
         [&] { window->rootViewController()->presentViewController(std::make_shared<Fixed>("fixed", log), false); }},
        {"behind another window",
         [&] {
             window->setRootViewController(std::make_shared<Fixed>("fixed", log));
             above = Window::initWithFrame(window->frame());
             // The higher level puts this window in front. Its own screen does not refuse
             // rotation, so the hold can only come from the fixed one behind it.
             above->setWindowLevel(WindowLevelNormal + 1);
             above->setRootViewController(std::make_shared<Screen>("above", log));
             above->makeKeyAndVisible();
         }},
    };
    for (const auto& [where, show] : cases) {
        SCOPED_TRACE(where);
        // Each case starts from a root that rotates freely, which removes the previous case's
        // fixed screen and gives the "presented" case a controller to present from.
        window->setRootViewController(std::make_shared<Screen>("plain", log));
        EXPECT_TRUE(app.interfaceFollowsDevice());
        show();
        advance(1);
        EXPECT_FALSE(app.interfaceFollowsDevice());
        // Out of sight it holds nothing.
        window->setHidden(true);
        // In the last case the window in front is still visible here, and its screen alone holds
        // nothing.
        EXPECT_TRUE(app.interfaceFollowsDevice());
        window->setHidden(false);
        above.reset();
    }
}

TEST_F(Controllers, NavigationBarItemsAndExtendedLayout) {
    auto top = std::make_shared<Screen>("top", log);
    auto nav = NavigationController::initWithRootViewController(top);
    window->setRootViewController(nav);
    EXPECT_EQ(top->navigationController(), nav);

    auto left = View::initWithFrame({0, 0, 45, 36});
    auto right = View::initWithFrame({0, 0, 36, 36});
    top->navigationItem()->setLeftBarButtonItem(BarButtonItem::initWithCustomView(left));
    top->navigationItem()->setRightBarButtonItem(BarButtonItem::initWithCustomView(right));
    // Forces the layout now, so that the frames below are read after the bar has placed its items.
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(left->superview(), nav->navigationBar().get());
    // Items keep their size, sit 8 from the bar's edge and are centred in its height: (44 - 36) /
    // 2 = 4. The right one starts at 568 - 8 - 36 = 524.
    expectRect(left->frame(), 8, 4, 45, 36);
    expectRect(right->frame(), 568 - 8 - 36, 4, 36, 36);

    // Status bar shown (20) plus the bar (44): with no extended edges the content starts at 64.
    top->setEdgesForExtendedLayout(RectEdgeNone);
    // The content gets the remaining height, 320 - 64 = 256. The frame is read straight after the
    // setter, so the change must take effect without a separate layout call.
    expectRect(top->view()->frame(), 0, 64, 568, 320 - 64);
    top->setEdgesForExtendedLayout(RectEdgeAll);  // translucent bar: under it
    expectRect(top->view()->frame(), 0, 0, 568, 320);
}

}  // namespace
