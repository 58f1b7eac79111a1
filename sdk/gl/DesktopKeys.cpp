#include "sdk/gl/DesktopKeys.h"

#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "sdk/kit/RecordingPlayerController.h"

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

// The screen the user is looking at: the topmost visible window's last presented controller.
std::shared_ptr<ui::ViewController> frontController() {
    const auto windows = ui::Application::sharedApplication().visibleWindows();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
        auto c = (*w)->rootViewController();
        if (!c) continue;
        while (c->presentedViewController()) c = c->presentedViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(c))
            if (auto top = nav->topViewController()) c = top;
        return c;
    }
    return nullptr;
}

bool press(const std::shared_ptr<ui::Button>& b) {
    if (!b || !b->isEnabled()) return false;
    b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    return true;
}

constexpr int kFinger = 7;

bool isWithin(const ui::View* hit, const ui::View& view) {
    for (; hit; hit = hit->superview())
        if (hit == &view) return true;
    return false;
}

ui::Point toScreen(const ui::View& v, ui::Point p) {
    const ui::Point inWindow = v.convertPointToView(p, nullptr);
    return v.window() ? v.window()->convertPointToWindow(inWindow, nullptr) : inWindow;
}

// The sheet or alert on top, if any: it is what the user is looking at, over every screen.
std::shared_ptr<ui::ButtonPanel> frontPanel() {
    std::vector<std::shared_ptr<ui::ButtonPanel>> panels;
    for (auto& s : ui::ActionSheet::visibleActionSheets()) panels.push_back(s);
    for (auto& a : ui::AlertView::visibleAlertViews()) panels.push_back(a);
    if (panels.empty()) return nullptr;
    const auto windows = ui::Application::sharedApplication().visibleWindows();
    auto rank = [&](const std::shared_ptr<ui::ButtonPanel>& p) {
        const auto w = std::find_if(windows.begin(), windows.end(), [&](const auto& v) { return v.get() == p->window(); });
        return w - windows.begin();
    };
    return *std::max_element(panels.begin(), panels.end(),
                             [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

}  // namespace

bool DesktopKeys::keyDown(const ui::KeyPress& key) {
    // A sheet or alert up takes the keys from the screen under it: Escape is its cancel button
    // (nothing when it has none), and the screen's bindings wait until it has gone.
    if (auto panel = frontPanel()) {
        if (key.key != ui::Key::Escape) return false;
        if (panel->cancelButtonIndex() >= 0) panel->pressButtonAtIndex(panel->cancelButtonIndex());
        return true;
    }
    auto front = frontController();
    if (auto editor = std::dynamic_pointer_cast<HXEVideoEditorViewController>(front)) {
        switch (key.key) {
            case ui::Key::Space: return press(editor->playButton());
            case ui::Key::Return: return editor->toolBar() && press(editor->toolBar()->okButton());
            case ui::Key::Escape: return editor->topBar() && press(editor->topBar()->backButton());
            case ui::Key::Left:
            case ui::Key::Right:
                if (!editor->topBar() || !editor->topBar()->editProgressView()) return false;
                return movePlayHead(*editor->topBar()->editProgressView(), key.key == ui::Key::Left ? -1 : 1);
            default: return false;
        }
    }
    // The host's player screen: Space plays or pauses, Escape closes it.
    if (auto player = std::dynamic_pointer_cast<RecordingPlayerController>(front)) {
        if (key.key == ui::Key::Space) {
            player->tapHandler(nullptr);
            return true;
        }
        if (key.key == ui::Key::Escape) return press(player->closeButton());
        return false;
    }
    if (key.key != ui::Key::Escape) return false;
    if (auto land = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(front)) return press(land->backButton());
    if (auto port = std::dynamic_pointer_cast<HXSPortraiShareViewController>(front)) return press(port->backButton());
    return false;
}

bool DesktopKeys::wheel(ui::Point at, double steps) {
    if (frontPanel()) return false;
    auto editor = std::dynamic_pointer_cast<HXEVideoEditorViewController>(frontController());
    if (!editor || !editor->topBar() || !editor->topBar()->editProgressView() || steps == 0) return false;
    auto& strip = *editor->topBar()->editProgressView();
    if (!isWithin(ui::Application::sharedApplication().eventDispatcher().hitTest(at), strip)) return false;
    movePlayHead(strip, steps);
    return true;
}

bool DesktopKeys::movePlayHead(HXE_VideoEditorViewProgressView& strip, double seconds) {
    const double duration = strip.duration(), travel = strip.thumbTotalWidth();
    if (!(duration > 0) || !(travel > 0) || !strip.window() || !strip.thumbView()) return false;
    // The strip puts the played fraction at x = inset + fraction * travel, and takes a head
    // drag only between the trim handles.
    const ui::Rect head = strip.thumbView()->frame(), trim = strip.trimView()->frame();
    const double inset = head.x() - strip.playedValue() * travel;
    const double target = std::clamp(strip.playedValue() + seconds / duration, strip.startValue(), strip.endValue());
    const double lo = trim.x() + inset, hi = trim.maxX() - inset - head.width();
    const double x = std::clamp(inset + target * travel, lo + 1e-6, std::max(lo + 1e-6, hi - 1e-6));
    // Down on the head, past the pan's threshold straight down (so the pan begins on the head),
    // then across to the target and up.
    auto& d = ui::Application::sharedApplication().eventDispatcher();
    const double y = head.midY(), below = y + ui::PanGestureRecognizer::kHysteresis + 1;
    const ui::Point start = toScreen(strip, {head.midX(), y});
    // Bars hidden (while playing): a finger taps first to bring them back.
    if (!isWithin(d.hitTest(start), strip)) {
        d.touchDown(start, kFinger);
        d.touchUp(start, kFinger);
        if (!isWithin(d.hitTest(start), strip)) return false;
    }
    const int id = kFinger;
    if (!d.touchDown(start, id)) return false;
    d.touchMove(toScreen(strip, {head.midX(), below}), id);
    d.touchMove(toScreen(strip, {x, below}), id);
    d.touchUp(toScreen(strip, {x, below}), id);
    return true;
}

}  // namespace sdk
