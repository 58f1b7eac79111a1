// A minimal game that hosts the editor and the share screen:
//
//   minimal-host --clip FILE [--resources DIR] [--screenshots DIR]
//   minimal-host --version
//
// It installs its host, opens the editor on the clip, plays as a user of a screen reader would
// (moves the trim start by five seconds, presses OK), prints the result code and the stored
// trim, then opens the share screen and leaves it with its back button. Resources come from
// --resources, else from where the package was installed (HOVREX_RESOURCE_DIR, which the CMake
// package defines).
#include "ClipRecording.h"
#include "GameContext.h"
#include "GameHost.h"
#include "GameScreen.h"

#include "cloud/HXCContext.h"
#include "cloud/HovrexCloud.h"
#include "editor/HovrexEdit.h"
#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Version.h"
#include "platform/ui/AccessibilityTree.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("minimal-host %s (headers %s)\n", fnd::hovrexVersion(), HOVREX_VERSION_STRING);
        return 0;
    }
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

    // The components read their string tables and image bundles from the main bundle; the
    // package says where it installed them.
    fnd::Bundle::setMainBundlePath(o.resources.empty() ? HOVREX_RESOURCE_DIR : o.resources);
    const std::string resources = fnd::Bundle::mainBundle().bundlePath();

    auto game = std::make_shared<GameHost>(resources);
    host::install(game);  // once, before any component runs
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());

    std::string error;
    auto recording = ClipRecording::initWithPath(o.clip, &error);
    if (!recording) {
        std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
        host::uninstall();
        return 2;
    }
    game->setCurrentRecording(recording);

    int result = -1;
    HovrexEdit::editRecording(recording, [&result](int code) { result = code; });
    // The player decodes on its own queue: the strip has the clip's length once it has loaded.
    if (!screen.runUntil([&] { return game->playerSettled(); }, 30))
        std::fprintf(stderr, "minimal-host: the clip did not load in the editor's player\n");
    screen.run(1.0);
    shot("editor");

    // The user, through a screen reader: five steps of the trim start, then OK. The labels are
    // the user's language, so they come from the same tables the components read.
    auto tree = ui::AccessibilityTree::ofScreen();
    if (const auto* start = tree.find(game->context().localizedStringWithName("ACCESSIBILITY_TRIM_START")))
        for (int i = 0; i < 5; ++i) start->increment();
    screen.run(0.5);
    shot("trimmed");
    const std::string okLabel = game->context().localizedStringWithName("BUTTON_OK");
    if (const auto* ok = tree.find(okLabel)) ok->activate();
    std::printf("minimal-host: pressed \"%s\"\n", okLabel.c_str());
    screen.run(1.0);

    if (recording->hasTrim())
        std::printf("minimal-host: editor result %d, trim %.2f s to %.2f s of %.2f s\n", result,
                    recording->trimStart(), recording->trimEnd(), recording->duration());
    else
        std::printf("minimal-host: editor result %d, no trim\n", result);

    bool shareClosed = false;
    HovrexCloud::shareWithTitle("My best run", recording, [&shareClosed] { shareClosed = true; });
    screen.run(1.5);
    shot("share");
    const std::string back = HXCContext::defaultContext()->localizedStringWithName("BUTTON_BACK");
    const auto shareTree = ui::AccessibilityTree::ofScreen();
    if (const auto* button = shareTree.find(back)) button->activate();
    screen.run(0.5);
    std::printf("minimal-host: share screen %s\n", shareClosed ? "closed" : "still open");

    // Let what is on screen, and the game's own hold on the clip, go before the host does.
    game->setCurrentRecording(nullptr);
    recording.reset();
    screen.run(0.1);
    host::uninstall();
    return result == 0 && shareClosed ? 0 : 1;
}
