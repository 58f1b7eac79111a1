// A minimal game that hosts the editor and the share screen:
//
//   minimal-host --clip FILE | --record FILE [--resources DIR] [--screenshots DIR]
//   minimal-host --version
//
// It installs its host; with --record it plays six seconds of a game that draws itself and
// records them into FILE through the host. It opens the editor on the clip (or the recording), plays as a user of a screen reader would
// (moves the trim start by five seconds, presses OK), prints the result code and the stored
// trim, then opens the share screen and leaves it with its back button. Resources come from
// --resources, else from beside the program (<bin>/../share/hovrex/resources), else from where
// the package was installed when it was built (HOVREX_RESOURCE_DIR, which the CMake package defines).
#include "ClipRecording.h"
#include "DrawnGame.h"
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
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Version.h"
#include "platform/ui/AccessibilityTree.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string clip, record, resources, screenshots;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string* into = a == "--clip" ? &o.clip : a == "--record" ? &o.record : a == "--resources" ? &o.resources
                          : a == "--screenshots" ? &o.screenshots : nullptr;
        if (!into || i + 1 >= argc) return false;
        *into = argv[++i];
    }
    return !o.clip.empty() || !o.record.empty();
}

// Six seconds of the game that draws itself, recorded through the host; the recording or none.
std::shared_ptr<ClipRecording> recordGame(GameHost& host, GameScreen& screen, const std::string& path) {
    host.setRecordingPath(path);
    if (!Hovrex::startRecording()) return nullptr;
    constexpr int kWidth = 320, kHeight = 180;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int i = 0; i < 360; ++i) {
        recordTick(rgba, kWidth, kHeight, fnd::RunLoop::main().now(), GameScreen::kTick);
        screen.run(GameScreen::kTick);
    }
    std::shared_ptr<HXERecording> made;
    std::string problem;
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string& p) {
        made = std::move(r);
        problem = p;
    });
    screen.run(0.1);
    if (!made) std::fprintf(stderr, "minimal-host: nothing recorded: %s\n", problem.c_str());
    else std::printf("minimal-host: recorded %.2f s into %s\n", made->duration(), path.c_str());
    return std::dynamic_pointer_cast<ClipRecording>(made);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("minimal-host %s (headers %s)\n", fnd::hovrexVersion(), HOVREX_VERSION_STRING);
        return 0;
    }
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: minimal-host --clip FILE | --record FILE [--resources DIR] [--screenshots DIR]\n");
        return 2;
    }
    GameScreen screen;
    auto shot = [&](const char* name) {
        if (o.screenshots.empty()) return;
        std::string error;
        if (!screen.screenshot(o.screenshots + "/" + name + ".png", &error))
            std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
    };

    // The components read their string tables and image bundles from the main bundle: beside
    // this program first (a moved install), else where the package was when it was built.
    if (o.resources.empty()) fnd::Bundle::locateMainBundle(HOVREX_RESOURCE_DIR);
    else fnd::Bundle::setMainBundlePath(o.resources);
    const std::string resources = fnd::Bundle::mainBundle().bundlePath();

    auto game = std::make_shared<GameHost>(resources);
    host::install(game);  // once, before any component runs
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());

    std::string error = "nothing was recorded";
    std::shared_ptr<ClipRecording> recorded = o.record.empty() ? nullptr : recordGame(*game, screen, o.record);
    auto recording = !o.clip.empty() ? ClipRecording::initWithPath(o.clip, &error) : recorded;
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
