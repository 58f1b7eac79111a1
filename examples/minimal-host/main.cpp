// A minimal game over the SDK's default host:
//
//   minimal-host --clip FILE | --record [--server URL] [--store DIR] [--resources DIR] [--screenshots DIR]
//   minimal-host --version
//
// It installs the default host with one call. With --record it plays six seconds of a game that
// draws itself and hands its pictures and sound to the host's recorder; with --clip it takes a
// copy of FILE into the store. It opens the editor on that recording and plays as a user of a
// screen reader would (moves the trim start by five seconds, presses OK), prints the result and
// the stored trim, then opens the share screen, which has the edited clip made: with --server it
// presses Upload and waits for the upload of that clip to the tus server, then leaves with Back.
// Resources come from --resources, else from beside the program (<bin>/../share/hovrex/
// resources), else from where the package was installed when it was built (HOVREX_RESOURCE_DIR).
#include "DrawnGame.h"
#include "GameScreen.h"

#include "cloud/HXCContext.h"
#include "cloud/HovrexCloud.h"
#include "editor/HovrexEdit.h"
#include "host/HXEContext.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Version.h"
#include "platform/ui/AccessibilityTree.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"
#include "sdk/player/VideoPlayer.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string clip, server, store, resources, screenshots;
    bool record = false;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--record") {
            o.record = true;
            continue;
        }
        std::string* into = a == "--clip" ? &o.clip : a == "--server" ? &o.server : a == "--store" ? &o.store
                          : a == "--resources" ? &o.resources : a == "--screenshots" ? &o.screenshots : nullptr;
        if (!into || i + 1 >= argc) return false;
        *into = argv[++i];
    }
    return o.clip.empty() != !o.record;
}

// Six seconds of the game that draws itself, recorded by the host; the recording or none.
std::shared_ptr<HXERecording> recordGame(GameScreen& screen) {
    if (!Hovrex::startRecording()) return nullptr;
    constexpr int kWidth = 320, kHeight = 180;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int i = 0; i < 360; ++i) {
        recordTick(rgba, kWidth, kHeight, fnd::RunLoop::main().now(), GameScreen::kTick);
        screen.run(GameScreen::kTick);
    }
    std::shared_ptr<HXERecording> made;
    bool stopped = false;
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
        made = std::move(r);
        stopped = true;
        if (!made) std::fprintf(stderr, "minimal-host: nothing recorded: %s\n", problem.c_str());
    });
    screen.runUntil([&] { return stopped; }, 60);
    if (made) std::printf("minimal-host: recorded %.2f s into %s\n", made->duration(), made->path().c_str());
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("minimal-host %s (headers %s)\n", fnd::hovrexVersion(), HOVREX_VERSION_STRING);
        return 0;
    }
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: minimal-host --clip FILE | --record [--server URL] [--store DIR] "
                             "[--resources DIR] [--screenshots DIR]\n");
        return 2;
    }
    std::error_code made;
    if (!o.screenshots.empty() && !std::filesystem::create_directories(o.screenshots, made) && made) {
        std::fprintf(stderr, "minimal-host: cannot make %s: %s\n", o.screenshots.c_str(), made.message().c_str());
        return 2;
    }
    GameScreen screen;
    auto shot = [&](const char* name) {
        std::string error;
        if (!o.screenshots.empty() && !screen.screenshot(o.screenshots + "/" + name + ".png", &error))
            std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
    };

    // The whole host: the store, the recorder, the edited clip's export and the upload.
    sdk::KitSettings settings;
    settings.storeFolder = o.store.empty() ? fnd::temporaryDirectory() + "/minimal-host" : o.store;
    // The components' texts and images: beside this program first (a moved install), else
    // where the package was when it was built.
    if (o.resources.empty()) fnd::Bundle::locateMainBundle(HOVREX_RESOURCE_DIR);
    else settings.resourcesFolder = o.resources;
    settings.upload.endpoint = o.server;
    settings.silentPlayers = true;  // headless: nothing to hear
    std::string error;
    auto host = sdk::Kit::install(settings, &error);
    if (!host) {
        std::fprintf(stderr, "minimal-host: %s\n", error.c_str());
        return 2;
    }

    std::shared_ptr<HXERecording> recording;
    if (o.record) {
        recording = recordGame(screen);
    } else if (const std::string copy = host->recordingStore()->newClipFrom(o.clip, &error); !copy.empty()) {
        recording = host->openRecording(copy, &error);
    }
    if (!recording) {
        std::fprintf(stderr, "minimal-host: %s\n", error.empty() ? "nothing to edit" : error.c_str());
        sdk::Kit::uninstall();
        return 2;
    }
    host->setCurrentRecording(recording);

    int result = -1;
    HovrexEdit::editRecording(recording, [&result](int code) { result = code; });
    // The player decodes on its own queue: the strip has the clip's length once it has loaded.
    const bool loaded = screen.runUntil([&] {
        const auto players = host->players();
        return !players.empty() && players.back()->isReady() && !host->playersBusy();
    }, 30);
    if (!loaded) std::fprintf(stderr, "minimal-host: the clip did not load in the editor's player\n");
    screen.run(1.0);
    shot("editor");

    // The user, through a screen reader: five steps of the trim start, then OK. The labels are
    // the user's language, so they come from the same tables the components read.
    HXEContext& texts = *host->defaultContext();
    auto tree = ui::AccessibilityTree::ofScreen();
    if (const auto* start = tree.find(texts.localizedStringWithName("ACCESSIBILITY_TRIM_START")))
        for (int i = 0; i < 5; ++i) start->increment();
    screen.run(0.5);
    shot("trimmed");
    const std::string okLabel = texts.localizedStringWithName("BUTTON_OK");
    if (const auto* ok = tree.find(okLabel)) ok->activate();
    std::printf("minimal-host: pressed \"%s\"\n", okLabel.c_str());
    screen.runUntil([&] { return result != -1; }, 10);
    if (recording->hasTrim())
        std::printf("minimal-host: editor result %d, trim %.2f s to %.2f s of %.2f s\n", result,
                    recording->trimStart(), recording->trimEnd(), recording->duration());
    else
        std::printf("minimal-host: editor result %d, no trim\n", result);

    // The share screen has the edited clip made (on the share session's queue) as it opens.
    auto* share = sdk::ShareSession::of(dynamic_cast<sdk::Recording&>(*recording));
    bool shareClosed = false, uploaded = o.server.empty();
    HovrexCloud::shareWithTitle("My best run", recording, [&shareClosed] { shareClosed = true; });
    screen.run(1.5);
    screen.runUntil([&] { return !share->isExporting(); }, 120);
    shot("share");
    std::printf("minimal-host: edited clip %s\n", share->editedClipPath().c_str());
    auto& cloudTexts = *HXCContext::defaultContext();
    if (!o.server.empty()) {
        const auto shareTree = ui::AccessibilityTree::ofScreen();
        if (const auto* button = shareTree.find(cloudTexts.localizedStringWithName("BUTTON_UPLOAD_VIDEO"))) button->activate();
        const auto info = recording->uploadInfo();
        screen.runUntil([&] { return !share->isUploading() && info->state() != UploadState::NotUploaded; }, 120);
        uploaded = info->state() == UploadState::Uploaded;
        if (uploaded) std::printf("minimal-host: uploaded %s\n", info->videoId().value_or("?").c_str());
        else std::fprintf(stderr, "minimal-host: the upload failed: %s\n", share->uploadError().c_str());
        screen.run(0.5);
    }
    const auto shareTree = ui::AccessibilityTree::ofScreen();
    if (const auto* button = shareTree.find(cloudTexts.localizedStringWithName("BUTTON_BACK"))) button->activate();
    screen.run(0.5);
    std::printf("minimal-host: share screen %s\n", shareClosed ? "closed" : "still open");

    // Let what is on screen, and the game's own hold on the clip, go before the host does.
    host->setCurrentRecording(nullptr);
    recording.reset();
    screen.run(0.1);
    sdk::Kit::uninstall();
    return result == 0 && shareClosed && uploaded ? 0 : 1;
}
