/*
 * Holds the interface state of the process and moves it from one consistent state to the next.
 * Windows are kept as weak entries, and each read filters and sorts them afresh, so a changed
 * level or order stamp shows up on the next call. Key-window handover, rotation and the
 * device-turn check all work from these sorted snapshots. Life-cycle changes set the state before
 * each notification, so observers read the matching value.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

Application& Application::sharedApplication() {
    static Application app;
    return app;
}

void Application::addWindow(const std::shared_ptr<Window>& w) {
    // Dead entries are dropped here, since windows() is const and merely skips them. Adding a
    // window already listed leaves the list as it was.
    std::erase_if(windows_, [](auto& x) { return x.expired(); });
    for (auto& x : windows_)
        if (x.lock() == w) return;
    windows_.push_back(w);
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& x : windows_)
        if (auto w = x.lock()) out.push_back(std::move(w));
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->orderStamp() < b->orderStamp();
    });
    return out;
}

std::vector<std::shared_ptr<Window>> Application::visibleWindows() const {
    auto all = windows();
    std::erase_if(all, [](auto& w) { return w->isHidden(); });
    return all;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }

void Application::windowResigned(const Window* w) {
    // Only the key window's resignation moves the key; for another window nothing changes.
    if (keyWindow_.lock().get() != w) return;
    keyWindow_.reset();
    // The platform hands the key to the topmost remaining visible window.
    auto visible = visibleWindows();
    // Walks from the top down. The resigning window may still be visible, so it is skipped, as are
    // levels of 1000 and up: with levels 0, 0 and 1000 the upper window at level 0 gets the key.
    // Without a candidate there is no key window.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it)
        if (it->get() != w && (*it)->windowLevel() < 1000) {
            keyWindow_ = *it;
            break;
        }
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    statusBarHidden_ = hidden;
    lastAnimation_ = animation;
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

void Application::setStatusBarOrientation(InterfaceOrientation o, bool) { orientation_ = o; }

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    return {0, 0, Screen::mainScreen().bounds().width(), 20};
}

void Application::rotateToInterfaceOrientation(InterfaceOrientation o, double duration) {
    // Saved before orientation_ is overwritten, because rotationDidEnd reports the old
    // orientation.
    InterfaceOrientation from = orientation_;
    auto wins = windows();
    // Strong references keep these controllers alive through the calls below, even if one of them
    // replaces a window's root.
    std::vector<std::shared_ptr<ViewController>> roots;
    for (auto& w : wins)
        if (w->rootViewController()) roots.push_back(w->rootViewController());
    // Runs before the orientation and the screen change, so controllers can still read the old
    // geometry.
    for (auto& r : roots) r->rotationWillBegin(o, duration);

    orientation_ = o;
    Screen& screen = Screen::mainScreen();
    Rect b = screen.bounds();
    bool wide = b.width() > b.height();
    // Swaps only when the shape differs: 320x480 turned to landscape becomes 480x320, while a turn
    // between the two landscape orientations keeps the bounds.
    if (isLandscape(o) != wide)
        screen.setBounds({b.x(), b.y(), b.height(), b.width()});

    View::beginAnimations("rotation", nullptr);
    View::setAnimationDuration(duration);
    for (auto& w : wins) {
        // Full-screen windows follow the screen; others keep their frames.
        if (w->frame().size == b.size) w->setFrame(screen.bounds());
    }
    for (auto& r : roots) r->rotationAnimates(o, duration);
    // Weak, so that a pending animation does not prolong a controller's life.
    std::vector<std::weak_ptr<ViewController>> weakRoots(roots.begin(), roots.end());
    View::setAnimationDidStopSelector([weakRoots, from](const std::string&, bool, void*) {
        for (auto& w : weakRoots)
            if (auto r = w.lock()) r->rotationDidEnd(from);
    });
    View::commitAnimations();
}

namespace {

// Depth-first: the controller, its children, then what it presents; the first refusal settles the
// answer.
bool turnsWithTheDevice(const ViewController& c) {
    if (!c.shouldAutorotate()) return false;
    for (const auto& child : c.childViewControllers())
        if (child && !turnsWithTheDevice(*child)) return false;
    if (auto presented = c.presentedViewController()) return turnsWithTheDevice(*presented);
    return true;
}

}  // namespace

bool Application::interfaceFollowsDevice() const {
    for (const auto& w : visibleWindows())
        if (auto root = w->rootViewController(); root && !turnsWithTheDevice(*root)) return false;
    return true;
}

void Application::enterBackground() {
    // A repeated call posts nothing.
    if (state_ == ApplicationState::Background) return;
    auto& nc = fnd::NotificationCenter::defaultCenter();
    state_ = ApplicationState::Inactive;
    nc.post(ApplicationWillResignActiveNotification);
    state_ = ApplicationState::Background;
    nc.post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    // Does nothing unless the application is in the background.
    if (state_ != ApplicationState::Background) return;
    auto& nc = fnd::NotificationCenter::defaultCenter();
    state_ = ApplicationState::Inactive;
    nc.post(ApplicationWillEnterForegroundNotification);
    state_ = ApplicationState::Active;
    nc.post(ApplicationDidBecomeActiveNotification);
}

View* Application::firstResponder() const { return firstResponder_.lock().get(); }

void Application::setFirstResponder(View* v) {
    if (!v) {
        firstResponder_.reset();
        return;
    }
    firstResponder_ = v->weak_from_this();
}

void Application::retainModalView(std::shared_ptr<View> view) {
    // A view retained twice is listed twice, and each release removes one entry.
    if (view) modalViews_.push_back(std::move(view));
}

void Application::releaseModalView(const View* view) {
    auto it = std::find_if(modalViews_.begin(), modalViews_.end(), [view](auto& v) { return v.get() == view; });
    if (it == modalViews_.end()) return;
    auto keep = std::move(*it);  // released after the list is consistent
    modalViews_.erase(it);
}

void Application::reset() {
    dispatcher_.cancelAll();
    // Moved out first, so code run by the views' destruction finds the member list already empty.
    auto modal = std::move(modalViews_);
    modalViews_.clear();
    modal.clear();
    windows_.clear();
    keyWindow_.reset();
    firstResponder_.reset();
    nextOrder_ = 1;
    statusBarHidden_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    orientation_ = InterfaceOrientationLandscapeRight;
    lastAnimation_ = StatusBarAnimation::None;
    board_.reset();
    memoryBoard_.setString({});
    // Set directly, without posting a notification.
    state_ = ApplicationState::Active;
    delegate_.reset();
    Screen::mainScreen().reset();
}

}  // namespace ui
