#pragma once
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>

// The host's overlay window, above the game's windows (which sit at the normal level) and below
// the status bar and alerts. While shown it keeps itself alive, so a caller may drop it after
// show(); hide() lets it go. A screen presented in it stays alive while it is presented.
// Main thread only.
class HXEWindow : public ui::Window {
public:
    static constexpr ui::WindowLevel kOverlayLevel = ui::WindowLevelStatusBar - 1;

    // The installed host's overlay window (by default this class).
    static std::shared_ptr<HXEWindow> initWithFrame(ui::Rect frame);

    explicit HXEWindow(ui::Rect frame);
    ~HXEWindow() override;

    // Makes the window visible and key.
    virtual void show();
    // Presents the screen modally over the window's transparent root (showing the window first
    // if needed). Refused with a log line while another screen is presented.
    virtual void presentModalViewController(std::shared_ptr<ui::ViewController> screen, bool animated);
    // Takes the window away: hidden, no longer key, its root (and whatever is still presented)
    // released, and its own hold let go.
    virtual void hide();

    bool isShown() const { return self_ != nullptr; }
    // What the root presents now, or none.
    std::shared_ptr<ui::ViewController> presentedScreen() const;

private:
    void ensureRoot();
    std::shared_ptr<HXEWindow> self_;
};
