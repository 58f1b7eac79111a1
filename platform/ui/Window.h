#pragma once
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ViewController;

using WindowLevel = double;
inline constexpr WindowLevel WindowLevelNormal = 0;
inline constexpr WindowLevel WindowLevelStatusBar = 1000;
inline constexpr WindowLevel WindowLevelAlert = 2000;

// A top-level view on the screen. Starts hidden; the application lists windows by level (a
// higher level lies above; at equal levels the one shown last lies above). The window owns its
// root view controller, whose view fills the window and follows its size.
class Window : public View {
public:
    explicit Window(Rect frame = {});
    ~Window() override;
    // Registers the window with the application (hidden until shown).
    static std::shared_ptr<Window> initWithFrame(Rect frame);

    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel level);

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    void resignKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool h) override;

    // The topmost controller shown in this window (root or what it presents, to the end).
    ViewController* topViewController() const;

    // The window's point p (window coordinates) in screen coordinates and back.
    Point convertPointToWindow(Point p, const Window* other) const;

    // Order among windows of equal level: bumped each time the window is shown.
    std::uint64_t orderStamp() const { return order_; }
    bool isRegistered() const { return registered_; }

private:
    friend class Application;
    void registerWithApplication();
    void rootAppearance(bool appearing);

    WindowLevel level_ = WindowLevelNormal;
    std::shared_ptr<ViewController> root_;
    std::uint64_t order_ = 0;
    bool registered_ = false;
};

}  // namespace ui
