#pragma once
// Shared set-up of the entry and container tests: the scriptable test host, a game window, and
// short names for the application and for running what is due.
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TestHost.h"

#include <memory>

namespace cloudtest {

// A visible key window standing for the game's.
inline std::shared_ptr<ui::Window> makeGameWindow(double level) {
    auto w = ui::Window::initWithFrame(ui::Screen::mainScreen().bounds());
    w->setWindowLevel(level);
    w->makeKeyAndVisible();
    return w;
}

class CloudFixture : public testhost::HostTest {
protected:
    void SetUp() override {
        testhost::HostTest::SetUp();
        app().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);
    }
    static ui::Application& app() { return ui::Application::sharedApplication(); }
    static std::shared_ptr<ui::Window> gameWindow(double level) { return makeGameWindow(level); }
    void settle() { host->runPending(); }
};

}  // namespace cloudtest
