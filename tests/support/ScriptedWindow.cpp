/*
 * Logs showing, presenting and hiding as commands before passing them to the real window, so the
 * entry precedes whatever the base class does.
 */
#include "tests/support/ScriptedWindow.h"

namespace testhost {

void ScriptedWindow::show() {
    log_->command("window.show");
    HXEWindow::show();
}

void ScriptedWindow::presentModalViewController(std::shared_ptr<ui::ViewController> screen, bool animated) {
    log_->command(call("window.presentModalViewController", animated));
    HXEWindow::presentModalViewController(std::move(screen), animated);
}

void ScriptedWindow::hide() {
    log_->command("window.hide");
    HXEWindow::hide();
}

}  // namespace testhost
