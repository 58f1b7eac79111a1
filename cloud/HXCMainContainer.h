#pragma once
#include "platform/ui/Orientation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Window;
}
class HXERecording;

// Owns the share window: opens it one level above the key window with the screen that suits
// the status bar's orientation, steps it back and forward around the host's own screens, and
// closes it. One instance per process; main thread only (creation is safe from any thread).
class HXCMainContainer {
public:
    static std::shared_ptr<HXCMainContainer> sharedMainContainer();

    // Replaces any open window (and the stored handler, uncalled) with a new one.
    void openByTitle(std::optional<std::string> title, std::shared_ptr<HXERecording> recording,
                     std::function<void()> result);
    // One whole level down from the current level (the fraction is lost) and back.
    void sendToBack();
    void sendToFront();
    // Calls the close handler, posts HXSWindowWillCloseNotif, restores the status bar and
    // releases the window.
    void hide();

    const std::shared_ptr<ui::Window>& window() const { return _window; }
    const std::shared_ptr<HXERecording>& recording() const { return _recording; }
    const std::optional<std::string>& title() const { return _title; }

private:
    std::shared_ptr<ui::Window> _window;
    std::shared_ptr<HXERecording> _recording;
    std::optional<std::string> _title;
    std::function<void()> _closeHandler;
    std::int64_t _oldWindowLevel = 0;
    bool _oldStatusBarHidden = false;
    ui::StatusBarStyle _oldStatusBarStyle = ui::StatusBarStyle::Default;
};
