#include "programs/demo/DemoPlay.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/kit/DefaultHost.h"
#include "programs/demo/DemoSession.h"
#include "programs/demo/RecordButton.h"
#include "programs/demo/ScriptRunner.h"
#include "programs/demo/ScriptText.h"
#include "programs/demo/game/LiveGame.h"
#include "sdk/store/Recording.h"

#include <cmath>
#include <sstream>

namespace demo {

using namespace sdk;

DemoPlay::DemoPlay(DemoSession& s) : s_(s) {
    const ui::Size size = s.fe.screenSize();
    window_ = ui::Window::initWithFrame({0, 0, size.width, size.height});
    window_->setRootViewController(std::make_shared<ui::ViewController>());
    game_ = LiveGame::create(size.width, size.height, s.gameSound);
    game_->view()->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    window_->rootViewController()->view()->addSubview(game_->view());
    window_->makeKeyAndVisible();
    s.host->setGameWindow(window_);
    if (!s.headless()) {
        // The window front end draws the game once a frame for the screen and the recording.
        std::weak_ptr<DefaultHost> host = s.host;
        s.fe.setBaseWindow(window_, [host](std::shared_ptr<const gfx::Bitmap> pixels) {
            if (auto h = host.lock()) h->takeGameWindowPicture(std::move(pixels), fnd::RunLoop::main().now());
        });
        s.host->setGameWindowPicturesFromScreen(true);
    }
    s.host->setGameSound(s.gameSound);
    std::weak_ptr<LiveGame> weak = game_;
    s.host->setSoundPauseHandler([weak](bool paused) {
        if (auto g = weak.lock()) g->setFrozen(paused);
    });
    button_ = RecordButton::create();
    button_->show();
    game_->start();
}

DemoPlay::~DemoPlay() {
    s_.fe.setBaseWindow(nullptr, {});
    s_.host->setGameWindowPicturesFromScreen(false);
    s_.host->setSoundPauseHandler({});
    s_.host->setRecordingEndedHandler({});
    s_.host->setGameWindow(nullptr);
    s_.host->setGameSound(nullptr);
    game_->stop();
    button_->hide();
    window_->setHidden(true);
}

void DemoPlay::setRecordedHandler(host::StopRecordingHandler h) {
    button_->setRecordedHandler(h);
    // A recording the host ends by itself (a full disk) reaches the button the same way.
    std::weak_ptr<RecordButton> weak = button_;
    s_.host->setRecordingEndedHandler([weak](std::shared_ptr<HXERecording> r, const std::string& problem) {
        if (auto b = weak.lock()) b->recordingEnded(std::move(r), problem);
    });
}

bool DemoPlay::keyDown(bool f9, bool space) {
    if (f9) return button_->toggle() || true;
    if (space && !game_->frozen()) return game_->jump() || true;
    return false;
}

std::shared_ptr<Recording> DemoPlay::play(ScriptRunner& runner, double seconds, const RunScript& run, std::string* why) {
    std::shared_ptr<HXERecording> made;
    std::string problem;
    bool ended = false;
    setRecordedHandler([&](std::shared_ptr<HXERecording> r, const std::string& p) {
        made = std::move(r);
        problem = p;
        ended = true;
    });
    const std::string record = ScriptText::tapOn(*button_->button());
    const std::string jump = ScriptText::tapOn(*game_->view());
    // The recording starts first: a refusal (a read-only or full store) ends the run at once
    // with the host's reason, rather than a script recording nothing and a wait for its end.
    if (!run("wait 1\nscreenshot game\n" + record)) {
        *why = "the play script did not run";
        return nullptr;
    }
    if (!button_->recording()) {
        *why = "the recording did not start: " +
               (s_.host->lastRefusal().empty() ? std::string("the record button took no tap") : s_.host->lastRefusal());
        return nullptr;
    }
    std::ostringstream script;
    // A jump every few seconds, not all alike, with a picture of the recording under way.
    double t = 0;
    for (int i = 0; t + 3 < seconds; ++i) {
        const double gap = 2.0 + std::fmod(i * 0.7, 1.5);
        script << "wait " << gap << "\n" << jump;
        t += gap;
        if (i == 2) script << "wait 0.3\nscreenshot recording\n", t += 0.3;
    }
    script << "wait " << std::max(0.5, seconds - t) << "\n" << record;
    if (!run(script.str())) {
        *why = "the play script did not run";
        return nullptr;
    }
    // The file is finished on the encoder's thread.
    fnd::RunLoop::main().runUntil([&] { return ended; }, 120);
    runner.settle();
    if (!ended) *why = "the recording did not finish";
    else if (!made) *why = "nothing was recorded: " + problem;
    return std::dynamic_pointer_cast<Recording>(made);
}

}  // namespace demo
