/*
 * Brings the process-wide singletons to a known state before a test and takes them down in a fixed
 * order after it, with helpers that find the editor, supply clips and folders, and move time.
 * SetUp binds the main run loop to the test's thread before anything else and installs the host
 * near the end. The host member is what advance and TearDown ask whether players are busy, so it
 * has to stay set until both are done with it.
 */
#include "tests/sim/SimFixture.h"

#include "editor/HXEVideoEditorViewController.h"
#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sim/media/SampleClip.h"
#include "tests/support/TestPaths.h"

#include <filesystem>
#include <map>

namespace simtest {

// Follows each visible window's chain of presented controllers from the root down and returns the
// first editor it meets.
std::shared_ptr<HXEVideoEditorViewController> shownEditor() {
    for (const auto& w : ui::Application::sharedApplication().visibleWindows())
        for (auto c = w->rootViewController(); c; c = c->presentedViewController())
            if (auto e = std::dynamic_pointer_cast<HXEVideoEditorViewController>(c)) return e;
    return nullptr;
}

namespace fs = std::filesystem;

void SimTest::SetUp() {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useManualClock();
    fnd::NotificationCenter::defaultCenter().reset();
    DGKComponentManager::defaultManager()->reset();
    ui::Application::sharedApplication().reset();
    ui::Screen::mainScreen().reset();
    fnd::Bundle::setMainBundlePath(testhost::TestPaths::resourcesDir());
    fnd::setPreferredLanguages({"en"});
    host = std::make_shared<sim::SimHost>(testhost::TestPaths::resourcesDir(), nullptr);
    host::install(host);
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
}

void SimTest::TearDown() {
    auto& loop = fnd::RunLoop::main();
    // The players get a bounded time to finish while the host still exists, as the condition reads
    // it.
    loop.runUntil([this] { return !host->playersBusy(); }, 10);
    loop.runPending();
    // Windows are hidden before the application forgets them, and the loop then runs its posts
    // once more, so work queued by hiding still finds the host installed.
    for (const auto& w : ui::Application::sharedApplication().windows()) w->setHidden(true);
    ui::Application::sharedApplication().reset();
    loop.runPending();
    host::uninstall();
    host.reset();
    DGKComponentManager::defaultManager()->reset();
    fnd::NotificationCenter::defaultCenter().reset();
    fnd::setPreferredLanguages({});
}

const std::string& SimTest::clip(int seconds) {
    static std::map<int, std::string> made;
    // A length asked for the first time gets an empty entry here, and empty means not made yet.
    // The reference handed out stays good because the map is static and std::map does not move its
    // elements.
    auto& path = made[seconds];
    if (path.empty()) {
        // Made once by the build for every test process; other lengths are made here.
        const std::string name = "/sample-" + std::to_string(seconds) + "s.mp4";
        if (fs::exists(HOVREX_MEDIA_CLIPS + name)) return path = HOVREX_MEDIA_CLIPS + name;
        const std::string p = testhost::TestPaths::scratchDir() + name;
        sim::SampleClip::Options o;
        o.seconds = seconds;
        o.width = 320;
        o.height = 180;
        std::string error;
        EXPECT_TRUE(sim::SampleClip::make(p, o, &error)) << error;
        path = p;
    }
    return path;
}

std::string SimTest::scratch(const std::string& name) {
    static int serial = 0;
    // The growing number keeps two calls with the same name apart within a process; a folder left
    // by an earlier run is emptied first.
    const fs::path dir = fs::path(testhost::TestPaths::scratchDir()) / (name + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void SimTest::advance(double seconds) {
    auto& loop = fnd::RunLoop::main();
    double left = seconds;
    // The small bound keeps the rounding left by repeated subtraction from adding a tick. For
    // example, 0.04 s takes two steps of 1/60 and one of about 0.0067.
    while (left > 1e-9) {
        const double step = std::min(1.0 / 60, left);
        loop.advance(step);
        left -= step;
        loop.runUntil([this] { return !host->playersBusy(); }, 10);
    }
}

bool SimTest::runUntil(const std::function<bool()>& done, double timeout) {
    return fnd::RunLoop::main().runUntil(done, timeout);
}

}  // namespace simtest
