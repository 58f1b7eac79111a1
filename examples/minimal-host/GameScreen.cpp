#include "GameScreen.h"

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

GameScreen::GameScreen() : renderer_(2.0) {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useManualClock();
    auto& screen = ui::Screen::mainScreen();
    screen.setScale(2.0);
    screen.setBounds({0, 0, 568, 320});
    ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);

    // The game's own window, under the components' windows.
    game_ = ui::Window::initWithFrame(screen.bounds());
    game_->setRootViewController(std::make_shared<ui::ViewController>());
    game_->rootViewController()->view()->setBackgroundColor(ui::Color::rgba(0.1, 0.2, 0.3, 1));
    game_->makeKeyAndVisible();
}

GameScreen::~GameScreen() {
    game_->setHidden(true);
    game_.reset();
    fnd::RunLoop::main().runPending();
}

void GameScreen::run(double seconds) {
    auto& loop = fnd::RunLoop::main();
    for (double t = 0; t < seconds; t += kTick) {
        loop.advance(kTick);
        // Posts from other threads (a host's worker, the editor's thumbnail thread) come in here.
        while (loop.waitForPosts(0.001)) {
        }
    }
}

bool GameScreen::runUntil(const std::function<bool()>& done, double patience) {
    auto& loop = fnd::RunLoop::main();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        loop.advance(kTick);
        // Waits only while an answer is owed; it returns as soon as one is posted.
        loop.waitForPosts(0.05);
    }
    return true;
}

bool GameScreen::screenshot(const std::string& path, std::string* error) {
    return renderer_.renderApplication(ui::Application::sharedApplication()).writePng(path, error);
}
