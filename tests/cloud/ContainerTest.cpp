// The share window's container: which screen it opens, its level steps, and what closing does
// in which order.
#include <gtest/gtest.h>

#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXCNotifications.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "host/HXERecording.h"
#include "host/HXSipadNavigationViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/cloud/CloudFixture.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using cloudtest::CloudFixture;

// The container is one process-wide object: its title, recording, handler and saved level outlive
// a test, so a test must not assume a fresh one and should leave no window open behind it.
class ContainerTest : public CloudFixture {};

TEST_F(ContainerTest, StatusBarOrientationChoosesTheScreen) {
    struct Case {
        ui::InterfaceOrientation orientation;
        bool landscape;
    };
    // 3 and 4 expect the landscape screen as the root itself; 0, 1 and 2 expect the portrait
    // screen as the single entry of a navigation controller.
    const std::vector<Case> cases = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    auto recording = host->recording();
    auto container = HXCMainContainer::sharedMainContainer();
    for (const auto& c : cases) {
        app().setStatusBarOrientation(c.orientation);
        container->openByTitle("Boss fight", recording, [] {});
        auto root = container->window()->rootViewController();
        if (c.landscape) {
            auto screen = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(root);
            ASSERT_NE(screen, nullptr) << c.orientation;
            EXPECT_EQ(screen->videoTitle(), "Boss fight");
            EXPECT_EQ(screen->recording(), recording);
        } else {
            auto nav = std::dynamic_pointer_cast<HXSipadNavigationViewController>(root);
            ASSERT_NE(nav, nullptr) << c.orientation;
            ASSERT_EQ(nav->viewControllers().size(), 1u);
            auto screen =
                std::dynamic_pointer_cast<HXSPortraiShareViewController>(nav->viewControllers()[0]);
            ASSERT_NE(screen, nullptr) << c.orientation;
            EXPECT_EQ(screen->videoTitle(), "Boss fight");
            EXPECT_EQ(screen->recording(), recording);
        }
        EXPECT_EQ(container->window()->frame(), ui::Screen::mainScreen().bounds());
        EXPECT_TRUE(container->window()->isKeyWindow());
        EXPECT_FALSE(container->window()->isHidden());
        container->hide();
    }
}

// Each screen is built for the orientation it opened in: while the window is open, in either
// layout and with the profile above it, a turn of the device leaves the interface as it is.
TEST_F(ContainerTest, TheOpenWindowKeepsItsOrientation) {
    auto container = HXCMainContainer::sharedMainContainer();
    for (ui::InterfaceOrientation o : {ui::InterfaceOrientationLandscapeRight, ui::InterfaceOrientationPortrait}) {
        SCOPED_TRACE(o);
        app().setStatusBarOrientation(o);
        // Checked before each open, so the second round also proves that the first hide gave the
        // interface back to the device.
        EXPECT_TRUE(app().interfaceFollowsDevice());
        container->openByTitle("t", host->recording(), [] {});
        EXPECT_FALSE(app().interfaceFollowsDevice());
        container->sendToBack();  // the host's profile or player above it
        EXPECT_FALSE(app().interfaceFollowsDevice());
        container->hide();
        EXPECT_TRUE(app().interfaceFollowsDevice());
    }
}

TEST_F(ContainerTest, LevelsStepDownAWholeLevelAndBack) {
    struct Case {
        double keyLevel, open, back, front;
    };
    // The window opens one above the key window's level. Going back saves that level cut toward
    // zero and drops to one below it; coming forward returns to the saved value. From 2.5: opens
    // at 3.5, saves 3, back 2, front 3. From -1.5: opens at -0.5, saves 0, back -1, front 0, where
    // rounding down would have given -2 and -1.
    const std::vector<Case> cases = {{0, 1, 0, 1}, {2.5, 3.5, 2, 3}, {-1.5, -0.5, -1, 0}};
    auto container = HXCMainContainer::sharedMainContainer();
    for (const auto& c : cases) {
        auto game = gameWindow(c.keyLevel);
        container->openByTitle("t", host->recording(), [] {});
        const auto& w = container->window();
        EXPECT_EQ(w->windowLevel(), c.open) << c.keyLevel;
        container->sendToBack();
        EXPECT_EQ(w->windowLevel(), c.back) << c.keyLevel;
        container->sendToFront();
        EXPECT_EQ(w->windowLevel(), c.front) << c.keyLevel;
        container->hide();
    }
}

TEST_F(ContainerTest, WithNoKeyWindowTheShareWindowOpensAtLevelOne) {
    auto container = HXCMainContainer::sharedMainContainer();
    container->openByTitle("t", host->recording(), [] {});
    // The same result as with a key window at level 0.
    EXPECT_EQ(container->window()->windowLevel(), 1.0);
    container->hide();
}

TEST_F(ContainerTest, SendToFrontRestoresTheLevelSavedForAnEarlierWindow) {
    auto container = HXCMainContainer::sharedMainContainer();
    // Opening above level 5 puts the share window at 6, the value that the step back then saves.
    auto game = gameWindow(5);
    container->openByTitle("t", host->recording(), [] {});
    container->sendToBack();  // saves 6
    container->hide();
    // Made key again so that the next open measures from this window, whose level is now 0.
    game->makeKeyAndVisible();
    game->setWindowLevel(0);
    container->openByTitle("t", host->recording(), [] {});
    EXPECT_EQ(container->window()->windowLevel(), 1);
    // No step back came before this one in the second window, so the 6 from the first is still the
    // saved level: opening does not reset it.
    container->sendToFront();
    EXPECT_EQ(container->window()->windowLevel(), 6);
    container->hide();
}

TEST_F(ContainerTest, HideCallsTheHandlerThenPostsThenRestoresTheStatusBarThenDropsTheWindow) {
    // These two values are what the open should record. Both are changed while the window is up,
    // so that a real restore can be told from a status bar nobody touched.
    app().setStatusBarHidden(true);
    app().setStatusBarStyle(ui::StatusBarStyle::Default);
    auto container = HXCMainContainer::sharedMainContainer();

    // Shared: the container keeps the handler after the test.
    auto events = std::make_shared<std::vector<std::string>>();
    // Weak, because a strong pointer here would keep the window alive and defeat the release check
    // at the end.
    std::weak_ptr<ui::Window> window;
    container->openByTitle("t", host->recording(), [events] {
        // Asks the container at the moment of the call: the handler must still find the window key
        // and visible, and the status bar not yet restored.
        auto w = HXCMainContainer::sharedMainContainer()->window();
        events->push_back(std::string("result:") + (w && w->isKeyWindow() && !w->isHidden() ? "visible" : "gone") +
                         (ui::Application::sharedApplication().isStatusBarHidden() ? ":bar hidden" : ":bar shown"));
    });
    window = container->window();
    // Whatever the screens do to the status bar meanwhile.
    app().setStatusBarHidden(false);
    app().setStatusBarStyle(ui::StatusBarStyle::LightContent);

    auto token = std::make_shared<int>();
    fnd::NotificationCenter::defaultCenter().addObserver(
        token, HXSWindowWillCloseNotif, [&](const fnd::Notification& n) {
            // Records whether the notification carries an object, none being expected, and whether
            // the window is still on screen when it is posted.
            events->push_back(std::string("notification:") + (n.object ? "object" : "none") +
                             (window.lock() && !window.lock()->isHidden() ? ":window up" : ":window down"));
        });

    container->hide();
    // One exact list checks order and count together: the handler once, then the notification
    // once, both before the window goes down.
    EXPECT_EQ(*events, (std::vector<std::string>{"result:visible:bar shown",
                                                "notification:none:window up"}));
    EXPECT_TRUE(app().isStatusBarHidden());
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_EQ(app().lastStatusBarAnimation(), ui::StatusBarAnimation::Slide);
    EXPECT_EQ(container->window(), nullptr);
    // The container lets go at once, but work still queued may hold the window, so that runs
    // before the release is checked.
    settle();
    EXPECT_TRUE(window.expired()) << "the share window and its screen must be released";
}

TEST_F(ContainerTest, TheScreensCloseButtonsCloseThroughTheContainerAndFreeTheScreen) {
    auto container = HXCMainContainer::sharedMainContainer();
    for (auto orientation : {ui::InterfaceOrientationLandscapeLeft, ui::InterfaceOrientationPortrait}) {
        app().setStatusBarOrientation(orientation);
        app().setStatusBarHidden(true);
        app().setStatusBarStyle(ui::StatusBarStyle::Default);
        // A new counter for each round, so the handler left over from the other layout cannot add
        // to this one.
        auto results = std::make_shared<int>(0);
        container->openByTitle("t", host->recording(), [results] { ++*results; });
        settle();
        std::weak_ptr<ui::ViewController> screen;
        std::shared_ptr<ui::Button> close;
        auto root = container->window()->rootViewController();
        // The typed pointers live only inside these branches. After them, root and close are the
        // only strong references the test itself still has to drop.
        if (auto landscape = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(root)) {
            screen = landscape;
            close = landscape->backButton();
        } else if (auto nav = std::dynamic_pointer_cast<HXSipadNavigationViewController>(root)) {
            auto portrait = std::dynamic_pointer_cast<HXSPortraiShareViewController>(nav->viewControllers().at(0));
            ASSERT_NE(portrait, nullptr);
            screen = portrait;
            close = portrait->backButton();
        }
        // Must go before the tap, or the test itself would keep the screen alive and the expiry
        // check below would fail.
        root.reset();
        ASSERT_NE(close, nullptr) << orientation;
        // The test gives up its own hold on the button as well, leaving it to its screen as in
        // real use.
        std::weak_ptr<ui::Button> closeWeak = close;
        close.reset();
        // The temporary from lock lasts to the end of the statement, so the button outlives its
        // own action even though that action closes the screen owning it.
        closeWeak.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_EQ(*results, 1) << orientation;
        EXPECT_EQ(container->window(), nullptr) << orientation;
        EXPECT_TRUE(app().isStatusBarHidden()) << orientation;
        EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::Default) << orientation;
        settle();
        EXPECT_TRUE(screen.expired()) << orientation;
    }
}

TEST_F(ContainerTest, ReopeningReplacesHandlerAndWindowWithoutClosingSteps) {
    auto container = HXCMainContainer::sharedMainContainer();
    // Separate counters show which of the two handlers ran, not merely that one did.
    auto first = std::make_shared<int>(0), second = std::make_shared<int>(0);
    int posts = 0;
    auto token = std::make_shared<int>();
    fnd::NotificationCenter::defaultCenter().addObserver(
        token, HXSWindowWillCloseNotif, [&](const fnd::Notification&) { ++posts; });

    auto game = gameWindow(0);
    container->openByTitle("one", host->recording(), [first] { ++*first; });
    std::weak_ptr<ui::Window> old = container->window();
    // Changed between the two opens, so that they record different styles if the bar had another
    // one before; the last check relies on it.
    app().setStatusBarStyle(ui::StatusBarStyle::LightContent);

    container->openByTitle("two", host->recording(), [second] { ++*second; });
    // Replacing an open window is not a close: no handler call, no notification and no status bar
    // restore.
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::LightContent);
    settle();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(container->title(), "two");

    container->hide();
    // The first handler was replaced, not queued, so it stays uncalled even now.
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(*second, 1);
    EXPECT_EQ(posts, 1);
    // The style recorded by the second open, not the first.
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST_F(ContainerTest, HideWithNoWindowStillRunsTheStoredHandlerAndPosts) {
    auto container = HXCMainContainer::sharedMainContainer();
    auto recording = host->recording();
    auto calls = std::make_shared<int>(0);
    int posts = 0;
    container->openByTitle("kept", recording, [calls] { ++*calls; });
    // Call one of the handler. The observer is added only after it, which is why the end expects
    // two calls but a single post.
    container->hide();
    EXPECT_EQ(container->recording(), recording);
    EXPECT_EQ(container->title(), "kept");

    auto token = std::make_shared<int>();
    fnd::NotificationCenter::defaultCenter().addObserver(
        token, HXSWindowWillCloseNotif, [&](const fnd::Notification&) { ++posts; });
    app().setStatusBarHidden(true);
    // Neither step has a window to work on here; both must simply return.
    container->sendToBack();
    container->sendToFront();
    // With no window left, hide still goes through the handler, the post and the status bar
    // restore, using what the last open stored.
    container->hide();
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(app().isStatusBarHidden()) << "restored to what the last open saw";
}

TEST_F(ContainerTest, AShareOpenedFromTheResultCallbackSurvivesTheClose) {
    auto container = HXCMainContainer::sharedMainContainer();
    auto reopened = std::make_shared<bool>(false);
    auto next = host->recording();
    container->openByTitle("first", host->recording(), [reopened, next] {
        // The flag stops a second call of this handler from opening yet another share.
        if (*reopened) return;
        *reopened = true;
        HXCMainContainer::sharedMainContainer()->openByTitle("next", next, [] {});
    });
    // The handler opens a new window in the middle of this call. The rest of the close must apply
    // to the old window only, or the new one would be hidden or dropped with it.
    container->hide();
    ASSERT_NE(container->window(), nullptr);
    EXPECT_FALSE(container->window()->isHidden());
    EXPECT_TRUE(container->window()->isKeyWindow());
    EXPECT_EQ(container->title(), "next");
    // Runs the empty handler stored by the nested open, so nothing opens again.
    container->hide();
}

TEST_F(ContainerTest, ExtremeLevelsSaturateInsteadOfOverflowing) {
    auto container = HXCMainContainer::sharedMainContainer();
    container->openByTitle("t", host->recording(), [] {});
    // Too large, too small and not a number: converting such a double straight to an integer type
    // that cannot hold it is undefined in C++. The levels are set on the share window itself,
    // since stepping back saves from there.
    for (double level : {1e300, -1e300, std::nan("")}) {
        container->window()->setWindowLevel(level);
        container->sendToBack();
        container->sendToFront();
        // Asks only for a finite level, not for a particular limit.
        EXPECT_TRUE(std::isfinite(container->window()->windowLevel())) << level;
    }
    container->hide();
}

// A fresh process: creation races only on the first calls, and the saved level starts at 0.
class ContainerDeathTest : public CloudFixture {};

// In the child, eight threads must all get the same non-null container. Then a key window at 2
// makes the share window open at 3, and coming forward with nothing saved yet puts it at 0.
TEST_F(ContainerDeathTest, FirstCallsRaceToOneInstanceAndTheSavedLevelStartsAtZero) {
    // This style runs the test binary anew for the child instead of continuing from a fork, so no
    // earlier test has created the container or saved a level there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child would not count in the parent, so the three results are
    // folded into the exit code, 0 only if all hold.
    EXPECT_EXIT(
        {
            std::vector<HXCMainContainer*> seen(8);
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&, i] { seen[i] = HXCMainContainer::sharedMainContainer().get(); });
            for (auto& t : threads) t.join();
            bool same = true;
            for (auto* p : seen) same = same && p && p == seen[0];

            auto container = HXCMainContainer::sharedMainContainer();
            auto game = gameWindow(2);
            container->openByTitle("t", host->recording(), [] {});
            const bool opened = container->window()->windowLevel() == 3;
            container->sendToFront();
            const bool front = container->window()->windowLevel() == 0;
            std::_Exit(same && opened && front ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
