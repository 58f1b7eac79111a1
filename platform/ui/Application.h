#pragma once
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Pasteboard.h"

#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

inline constexpr const char* ApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// The application's delegate: no operation is required of it.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
};

// The process-wide application: its windows (held weakly) ordered by level, the key window, the
// status bar, the first responder, the life-cycle notifications and rotation. Main thread only.
class Application {
public:
    static Application& sharedApplication();

    // Live windows, lowest first (level, then the order they were shown). Hidden ones included.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Visible windows only, lowest first: what the renderer and touch dispatch walk.
    std::vector<std::shared_ptr<Window>> visibleWindows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
    // (0, 0, screen width, 20), or zero while hidden.
    Rect statusBarFrame() const;
    // The animation of the last status-bar change (for tests and the renderer).
    StatusBarAnimation lastStatusBarAnimation() const { return lastAnimation_; }

    // Rotates the interface: the status bar orientation changes, the screen's bounds swap between
    // portrait and landscape shapes, every window takes the screen's bounds, and each window's
    // root controller (and what it presents) hears willRotate, then willAnimateRotation inside an
    // animation of `duration`, then didRotate when it has run.
    void rotateToInterfaceOrientation(InterfaceOrientation o, double duration = 0.4);
    // Whether the interface may follow the device's turn now: false while a screen on show
    // keeps its orientation (shouldAutorotate false on a visible window's root controller, a
    // child or a controller it presents). Whoever plays the device asks before rotating.
    bool interfaceFollowsDevice() const;

    // Life cycle: post the platform's notifications in order.
    ApplicationState applicationState() const { return state_; }
    void enterBackground();   // will-resign-active, did-enter-background
    void enterForeground();   // will-enter-foreground, did-become-active

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }

    View* firstResponder() const;

    // The clipboard the text views use: the host's when installed, else an in-process one.
    Pasteboard& pasteboard() { return board_ ? *board_ : memoryBoard_; }
    void setPasteboard(std::shared_ptr<Pasteboard> board) { board_ = std::move(board); }

    // The windows of alerts and sheets on screen are kept here until they are dismissed (callers
    // need not keep them).
    void retainModalView(std::shared_ptr<View> view);
    void releaseModalView(const View* view);

    // Touch input: the single path for tests, the window front end and scripted runs.
    EventDispatcher& eventDispatcher() { return dispatcher_; }

    // Forgets windows, key window, first responder, status bar and touches; resets the screen
    // (test isolation).
    void reset();

private:
    friend class Window;
    friend class View;
    Application() = default;
    void addWindow(const std::shared_ptr<Window>& w);
    void setKeyWindow(const std::shared_ptr<Window>& w);
    void windowResigned(const Window* w);
    void setFirstResponder(View* v);

    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<View> firstResponder_;
    std::vector<std::shared_ptr<View>> modalViews_;
    std::uint64_t nextOrder_ = 1;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    InterfaceOrientation orientation_ = InterfaceOrientationLandscapeRight;
    StatusBarAnimation lastAnimation_ = StatusBarAnimation::None;
    ApplicationState state_ = ApplicationState::Active;
    std::weak_ptr<ApplicationDelegate> delegate_;
    EventDispatcher dispatcher_;
    std::shared_ptr<Pasteboard> board_;
    MemoryPasteboard memoryBoard_;
};

}  // namespace ui
