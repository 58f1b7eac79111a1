// The demo's own account of a run: what it prints and the exit code a caller sees.
#include "sim/frontend/Demo.h"
#include "sim/store/ClipLock.h"
#include "sim/store/RecordingStore.h"
#include "tests/sim/DemoChild.h"
#include "tests/sim/SimFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DemoRun : public simtest::SimTest {
protected:
    // Runs the demo headless on the test clip in a child process; its exit code and stdout.
    std::pair<int, std::string> run(const std::string& store) {
        const std::string out = scratch("demo-out");
        const std::string log = out + "/stdout.txt";
        sim::DemoOptions o;
        o.mode = sim::DemoOptions::Mode::Headless;
        o.clip = clip();
        o.outputDir = out;
        o.storeDir = store;
        o.share = false;
        return simtest::runDemoInChild(o, log);
    }
};

// Another process holds the clip's sidecar for longer than a save waits: the edit is made but not
// on disk, and the summary must not claim otherwise.
TEST_F(DemoRun, AFailedSaveIsToldInTheSummaryAndTheExitCode) {
    const std::string store = scratch("demo-store");
    auto recordings = sim::RecordingStore::initWithDirectory(store);
    ASSERT_TRUE(recordings);
    sim::ClipLock held(recordings->sidecarPathForClip(clip()));
    ASSERT_TRUE(held.locked());
    const auto [code, text] = run(store);
    EXPECT_NE(code, 0) << text;
    EXPECT_NE(text.find("the edit was not stored"), std::string::npos) << text;
    EXPECT_EQ(text.find("stored trim"), std::string::npos) << text;
}

// A script must be a regular file of a sane size: /dev/zero would be read until memory ran out,
// a FIFO would block before any output, and a folder would run as an empty script.
TEST_F(DemoRun, ScriptsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string dir = scratch("scripts");
    const std::string fifo = dir + "/fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& script : {std::string("/dev/zero"), fifo, dir}) {
        SCOPED_TRACE(script);
        sim::DemoOptions o;
        o.mode = sim::DemoOptions::Mode::Headless;
        o.clip = clip();
        o.script = script;
        o.outputDir = dir + "/out";
        o.storeDir = dir + "/store";
        EXPECT_EQ(sim::Demo::run(o), 2);
    }
}

}  // namespace
