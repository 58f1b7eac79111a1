#include "programs/demo/DemoSession.h"

#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UniqueFile.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/kit/DefaultContext.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"
#include "programs/demo/DemoCapture.h"
#include "programs/demo/DemoNetwork.h"
#include "programs/demo/WindowFrontEnd.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace demo {

using namespace sdk;

namespace {

namespace fs = std::filesystem;

int fail(const std::string& why) {
    std::fprintf(stderr, "hovrex-demo: %s\n", why.c_str());
    return 2;
}

// The folder exists (made when missing) and takes a new file.
bool canWriteTo(const std::string& dir, std::string* why) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    // A probe of its own name: a fixed one could be a planted link to truncate.
    std::string probe;
    const int fd = fnd::UniqueFile::createBeside((fs::path(dir) / ".hovrex-write-check").string(), "-", &probe, why, 0600);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe, ec);
    return true;
}

}  // namespace

DemoSession::DemoSession(const DemoOptions& o) : options(o) {}

int DemoSession::open() {
    const DemoOptions& o = options;
    resources = o.resourcesDir.empty() ? std::string(HOVREX_BUILD_RESOURCES) : o.resourcesDir;
    if (!fs::is_directory(resources + "/HovrexEdit.bundle"))
        return fail("no resources at " + resources + " (build the 'resources' target)");
    if (!o.script.empty()) {
        std::string text, why;
        // Only a regular file of a sane size: a FIFO, a device or a folder is refused at once.
        if (!fnd::RegularFile::read(o.script, text, 1u << 20, &why)) return fail("cannot read the script (" + why + ")");
        userScript = Script::parse(text, &why);
        if (!userScript) return fail(o.script + ": " + why);
    }

    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    fnd::Bundle::setMainBundlePath(resources);
    fe.setUpScreen();
    // A window when one can be shown; the scripted run otherwise, saying why.
    if (o.mode != DemoOptions::Mode::Headless && !userScript) {
        std::string why;
        window = WindowFrontEnd::open(fe, "Hovrex demo", &why);
        if (!window) std::fprintf(stderr, "hovrex-demo: no window (%s); running the script headless instead\n", why.c_str());
    }
    if (std::string why; !window && !canWriteTo(o.outputDir, &why))
        return fail("cannot write screenshots to the folder " + o.outputDir + ": " + why);
    if (window) loop.useRealClock();
    else loop.useManualClock();
    speaker = window ? SoundDevice::open() : nullptr;
    av::AudioSession::sharedInstance().setOutput(speaker);
    // Headless (or without a sound card) the game's sound is mixed by the run loop's clock all
    // the same, so that its recording has it.
    gameSound = speaker ? speaker : SoundDevice::openOnRunLoop();

    std::string error;
    const auto capture = DemoCapture::configure(o, window != nullptr, &error);
    if (!capture) return fail(error);
    std::fprintf(stderr, "hovrex-demo: commentary from %s\n", DemoCapture::describe(*capture).c_str());
    KitSettings settings;
    settings.storeFolder = o.storeDir;
    settings.keepClips = kKeptClips;
    settings.resourcesFolder = resources;
    settings.gameName = "hovrex-sample";
    settings.commentary = *capture;
    settings.soundDevice = speaker;
    settings.silentPlayers = !speaker;
    // The game's window and sound are set as each play starts (DemoPlay).
    host = Kit::install(settings, &error);
    if (!host) return fail(error);
    store = host->recordingStore();

    network = DemoNetwork::start(o.serverURL, o.serverDir, std::dynamic_pointer_cast<DefaultContext>(host->defaultContext()), &error);
    if (!network) return fail("no upload server (" + error + ")");
    host->setUploadConfig(network->uploadConfig());
    std::fprintf(stderr, "hovrex-demo: uploads go to %s%s\n", network->endpoint().c_str(),
                 network->embedded() ? " (the embedded server)" : "");
    return 0;
}

std::shared_ptr<Recording> DemoSession::givenRecording(int* exitCode) {
    *exitCode = 0;
    const DemoOptions& o = options;
    if (o.recording.empty() && o.clip.empty()) return nullptr;
    const std::string clip = !o.recording.empty() ? o.recording : o.clip;
    std::string error, problem;
    auto r = store->recordingForClip(clip, &error, &problem);
    if (!r) {
        *exitCode = fail(error);
        return nullptr;
    }
    if (!problem.empty()) std::fprintf(stderr, "hovrex-demo: the stored edits could not be used (%s); starting fresh\n", problem.c_str());
    return r;
}

void DemoSession::adopt(std::shared_ptr<Recording> r) {
    recording = std::move(r);
    if (!recording) return;
    if (!ShareSession::of(*recording)) ShareSession::attach(recording, network->uploadConfig());
    host->setCurrentRecording(recording);
    std::fprintf(stderr, "hovrex-demo: opening the recording %s\n", recording->path().c_str());
    if (!recording->editable())
        std::fprintf(stderr, "hovrex-demo: %s was uploaded and can no longer be edited; showing the share screen only\n",
                     recording->path().c_str());
}

DemoSession::~DemoSession() {
    // Let what is on screen go before the host does.
    for (const auto& w : ui::Application::sharedApplication().windows()) w->setHidden(true);
    window.reset();
    recording.reset();  // stops an upload still running
    network.reset();
    fnd::RunLoop::main().runPending();
    av::AudioSession::sharedInstance().setOutput(nullptr);
    if (host) Kit::uninstall();
    host.reset();
    gameSound.reset();
    speaker.reset();
}

}  // namespace demo
