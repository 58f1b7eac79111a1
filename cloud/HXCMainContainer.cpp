#include "cloud/HXCMainContainer.h"

#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCNotifications.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "host/HXERecording.h"
#include "host/HXSipadNavigationViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Toward zero, saturating: a level outside the 64-bit range (or not a number) must not make the
// conversion undefined.
std::int64_t truncatedLevel(double level) {
    if (std::isnan(level)) return 0;
    if (level >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (level <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(level);
}

}  // namespace

std::shared_ptr<HXCMainContainer> HXCMainContainer::sharedMainContainer() {
    static std::recursive_mutex lock;
    // Never destroyed: it lives to the end of the process.
    static std::shared_ptr<HXCMainContainer>* instance = nullptr;
    std::lock_guard guard(lock);
    if (!instance) instance = new std::shared_ptr<HXCMainContainer>(new HXCMainContainer);
    return *instance;
}

void HXCMainContainer::openByTitle(std::optional<std::string> title,
                                   std::shared_ptr<HXERecording> recording,
                                   std::function<void()> result) {
    _closeHandler = std::move(result);
    _recording = std::move(recording);
    _title = std::move(title);

    auto& app = ui::Application::sharedApplication();
    _oldStatusBarHidden = app.isStatusBarHidden();
    _oldStatusBarStyle = app.statusBarStyle();

    _window = ui::Window::initWithFrame(ui::Screen::mainScreen().bounds());
    const auto key = app.keyWindow();
    _window->setWindowLevel((key ? key->windowLevel() : 0.0) + 1.0);
    _window->setHidden(true);

    if (ui::isLandscape(app.statusBarOrientation())) {
        _window->setRootViewController(HXCLandScapeShareViewController::initWithTitle(_title, _recording));
    } else {
        auto screen = HXSPortraiShareViewController::initWithTitle(_title, _recording);
        _window->setRootViewController(HXSipadNavigationViewController::initWithRootViewController(screen));
    }
    _window->makeKeyAndVisible();
}

void HXCMainContainer::sendToBack() {
    // With no window the level reads as 0, as a message to none would.
    _oldWindowLevel = truncatedLevel(_window ? _window->windowLevel() : 0.0);
    if (_window) _window->setWindowLevel(static_cast<double>(_oldWindowLevel) - 1.0);
}

void HXCMainContainer::sendToFront() {
    if (_window) _window->setWindowLevel(static_cast<double>(_oldWindowLevel));
}

void HXCMainContainer::hide() {
    // The handler may open a new share window; this call closes only the one it was made for.
    const auto window = _window;
    if (_closeHandler) {
        auto handler = _closeHandler;  // a re-entrant open may replace the stored one
        handler();
    }

    fnd::NotificationCenter::defaultCenter().post(HXSWindowWillCloseNotif);

    auto& app = ui::Application::sharedApplication();
    app.setStatusBarHidden(_oldStatusBarHidden, ui::StatusBarAnimation::Slide);
    app.setStatusBarStyle(_oldStatusBarStyle, true);

    if (window) {
        window->setHidden(true);
        window->resignKeyWindow();
        if (_window == window) _window.reset();
    }
}
