/*
 * Builds an action sheet whose buttons depend on the page address, and turns the user's choice
 * into a single call of the handler. A click either answers at once or starts the opener process,
 * in which case a thread waits for it and posts the result to the main queue. Dismissal normally
 * ends the sheet's hold on itself; while the opener runs, the posted result does that instead. An
 * empty handler_ marks the sheet as answered.
 */
#include "sdk/social/ShareSheet.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/Thread.h"
#include "sdk/social/Clipboard.h"
#include "sdk/social/SocialText.h"

#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sdk {

bool ShareSheet::openable(const std::string& url) {
    // The scheme test is case-sensitive, and 2048 bytes is the longest address accepted.
    if (!(url.starts_with("http://") || url.starts_with("https://")) || url.size() > 2048) return false;
    // Bytes from 0x80 up fail as well, so a non-ASCII address has to arrive percent-encoded.
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return true;
}

std::string ShareSheet::browserOpener() { return fnd::ProcessInfo::executableOnPath({"xdg-open"}); }

std::shared_ptr<ShareSheet> ShareSheet::show(const std::string& title, std::optional<std::string> pageURL,
                                             host::ShareResultHandler handler) {
    auto s = std::make_shared<ShareSheet>();
    s->url_ = std::move(pageURL);
    s->handler_ = std::move(handler);
    std::vector<std::string> buttons;
    if (s->url_) {
        // copy_ and open_ are positions in `buttons`, so they must follow the order of the pushes;
        // without an address both stay -1.
        s->copy_ = 0;
        buttons.push_back(SocialText::named("BUTTON_COPY_LINK"));
        if (openable(*s->url_) && !browserOpener().empty()) {
            s->open_ = 1;
            buttons.push_back(SocialText::named("BUTTON_OPEN_IN_BROWSER"));
        }
    }
    s->sheet_ = ui::ActionSheet::initWithTitle(
        title.empty() ? SocialText::named("TEXT_SHARE_SHEET") : SocialText::named("TEXT_SHARE_SHEET_TITLED", title), s,
        SocialText::named("BUTTON_CANCEL"), "", buttons);
    // A deliberate cycle: the sheet lives on when the caller drops the returned pointer, until
    // self_ is reset.
    s->self_ = s;
    s->sheet_->showInView(nullptr);
    return s;
}

void ShareSheet::actionSheetClickedButtonAtIndex(ui::ActionSheet*, int index) {
    // Without an address copy_ is -1, so testing url_ too keeps an index of -1 from reading an
    // empty optional.
    if (index == copy_ && url_) {
        Clipboard::setText(*url_);
        fnd::Log::write("host: copied " + *url_);
        answer(kSucceeded);
    } else if (index == open_ && url_) {
        // The address goes as one argument to the program itself; no shell sees it.
        const std::string opener = browserOpener();
        // The array only points into `opener` and `url_`, which both outlive the spawn call; the
        // null pointer ends the list.
        std::vector<char*> argv{const_cast<char*>(opener.c_str()), const_cast<char*>(url_->c_str()), nullptr};
        pid_t pid = 0;
        if (opener.empty() || ::posix_spawn(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            fnd::Log::write("host: no browser could be started for " + *url_);
            answer(kFailed);
            return;
        }
        // The answer waits for the opener's word: it exits 0 once a browser has the page, and
        // non-zero when none could be found or started.
        opening_ = true;
        std::weak_ptr<ShareSheet> weak = weak_from_this();
        fnd::Thread::create([pid, weak](fnd::Thread&) {
            int st = 0;
            // 0 while the process runs, its pid once it has ended, -1 on an error. 200 polls of 50
            // ms give it about 10 seconds.
            pid_t done = 0;
            // One that keeps running after a while is a browser in the foreground: it has the page.
            for (int i = 0; i < 200 && (done = ::waitpid(pid, &st, WNOHANG)) == 0; ++i) ::usleep(50 * 1000);
            // An exit code of 3 or death by a signal counts as not opened.
            const bool opened = done == 0 || (done == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0);
            if (!opened) fnd::Log::write("host: the browser did not start (xdg-open " +
                                         (done == pid && WIFEXITED(st) ? "exited " + std::to_string(WEXITSTATUS(st)) : std::string("failed")) + ")");
            // Back to the main queue, because opening_, handler_ and self_ are used there by the
            // delegate methods.
            fnd::DispatchQueue::main().async([weak, opened] {
                if (auto self = weak.lock()) {
                    self->opening_ = false;
                    self->answer(opened ? kSucceeded : kFailed);
                    self->self_.reset();
                }
            });
            // The result is already posted; this only reaps a process that outlived the polling,
            // so that it leaves no zombie.
            if (done == 0) ::waitpid(pid, &st, 0);
        })->start();
    } else {
        answer(kCancelled);
    }
}

void ShareSheet::actionSheetDidDismissWithButtonIndex(ui::ActionSheet*, int) {
    if (opening_) return;  // the opener's answer is still to come, and keeps the sheet
    answer(kCancelled);    // only if nothing answered yet
    // This may drop the last reference, so no member may be touched after it.
    self_.reset();
}

void ShareSheet::answer(std::int64_t state) {
    if (!handler_) return;
    // Emptied before the call, so a handler that leads back into answer() finds nothing left to
    // run.
    auto h = std::move(handler_);
    handler_ = nullptr;
    h(0, state, nullptr, std::nullopt, false);
}

}  // namespace sdk
