// A minimal game that hosts the editor and the share screen:
//
//   minimal-host --clip FILE [--resources DIR] [--screenshots DIR]
//
// It installs its host, opens the editor on the clip, plays as a user would (drags the trim
// start, taps OK), prints the result code and the stored trim, then opens the share screen and
// closes it. Resources come from --resources, else from the library's default folder
// ($HOVREX_RESOURCES, else the installed share/hovrex/resources).
#include "ClipRecording.h"
#include "GameHost.h"
#include "GameScreen.h"

#include "cloud/HXCMainContainer.h"
#include "cloud/HovrexCloud.h"
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HovrexEdit.h"
#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventDispatcher.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <string>

namespace {

struct Options {
    std::string clip, resources, screenshots;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string* into = a == "--clip" ? &o.clip : a == "--resources" ? &o.resources
                          : a == "--screenshots" ? &o.screenshots : nullptr;
        if (!into || i + 1 >= argc) return false;
        *into = argv[++i];
    }
    return !o.clip.empty();
}

std::shared_ptr<HXEVideoEditorViewController> findEditor() {
    for (const auto& w : ui::Application::sharedApplication().visibleWindows())
        for (auto c = w->rootViewController(); c; c = c->presentedViewController())
            if (auto e = std::dynamic_pointer_cast<HXEVideoEditorViewController>(c)) return e;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: minimal-host --clip FILE [--resources DIR] [--screenshots DIR]\n");
        return 2;
    }
    GameScreen screen;
    auto shot = [&](const char* name) {
        if (o.screenshots.empty()) return;
        std::string error;
        if (!screen.screenshot(o.screenshots + "/" + name + ".png", &error))
            std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
    };

    // [hosting:install]
    // The components read their string tables and image bundles from the main bundle.
    if (!o.resources.empty()) fnd::Bundle::setMainBundlePath(o.resources);
    const std::string resources = fnd::Bundle::mainBundle().bundlePath();

    auto game = std::make_shared<GameHost>(resources);
    host::install(game);  // once, before any component runs
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
    // [/hosting:install]

    std::string error;
    auto recording = ClipRecording::initWithPath(o.clip, &error);
    if (!recording) {
        std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
        host::uninstall();
        return 2;
    }
    game->setCurrentRecording(recording);

    // [hosting:edit]
    int result = -1;
    HovrexEdit::editRecording(recording, [&result](int code) { result = code; });
    // [/hosting:edit]
    screen.run(1.0);
    shot("editor");

    // The user drags the trim start a fifth of the way along the strip, then taps OK.
    ui::TouchInjector finger;
    if (auto editor = findEditor(); editor && editor->topBar() && editor->toolBar()) {
        const ui::Rect strip = GameScreen::frameOnScreen(*editor->topBar()->editProgressView());
        const double y = strip.midY();
        const double from = strip.x() + 8, to = from + 0.2 * strip.width();
        finger.down({from, y});
        for (int step = 1; step <= 20; ++step) {  // a finger moves over a third of a second
            screen.run(GameScreen::kTick);
            finger.move({from + (to - from) * step / 20, y});
        }
        finger.up({to, y});
        screen.run(0.5);
        shot("trimmed");
        finger.tapView(*editor->toolBar()->okButton());
    }
    screen.run(1.0);

    if (recording->hasTrim())
        std::printf("minimal-host: editor result %d, trim %.2f s to %.2f s of %.2f s\n", result,
                    recording->trimStart(), recording->trimEnd(), recording->duration());
    else
        std::printf("minimal-host: editor result %d, no trim\n", result);

    // [hosting:share]
    bool shareClosed = false;
    HovrexCloud::shareWithTitle("My best run", recording, [&shareClosed] { shareClosed = true; });
    // [/hosting:share]
    screen.run(1.5);
    shot("share");
    HXCMainContainer::sharedMainContainer()->hide();
    screen.run(0.5);
    std::printf("minimal-host: share screen %s\n", shareClosed ? "closed" : "still open");

    // [hosting:uninstall]
    // Let what is on screen go before the host does.
    recording.reset();
    screen.run(0.1);
    host::uninstall();
    // [/hosting:uninstall]
    return result == 0 && shareClosed ? 0 : 1;
}
