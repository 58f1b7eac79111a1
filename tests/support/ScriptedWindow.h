#pragma once
#include "host/HXEWindow.h"
#include "tests/support/CallLog.h"

#include <memory>

namespace testhost {

// The overlay window, logged ("window.show", "window.presentModalViewController(true)",
// "window.hide"); otherwise the real one.
class ScriptedWindow : public HXEWindow {
public:
    ScriptedWindow(ui::Rect frame, std::shared_ptr<CallLog> log) : HXEWindow(frame), log_(std::move(log)) {}

    void show() override;
    void presentModalViewController(std::shared_ptr<ui::ViewController> screen, bool animated) override;
    void hide() override;

private:
    std::shared_ptr<CallLog> log_;
};

}  // namespace testhost
