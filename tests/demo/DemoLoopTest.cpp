// The whole headless loop over the reference host, as a game developer runs it: play and record
// the game, edit, commentate, OK, export and upload, then the summary.
#include "tests/demo/DemoChild.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <filesystem>
#include <fstream>

namespace {

class DemoLoop : public sdktest::HostTest {};

TEST_F(DemoLoop, RecordsTheGameThenEditsCommentatesAndUploadsIt) {
    const std::string dir = scratch("demo-loop");
    demo::DemoOptions o;
    o.mode = demo::DemoOptions::Mode::Headless;
    o.playSeconds = 3;
    o.outputDir = dir + "/out";
    o.storeDir = dir + "/store";
    o.serverDir = dir + "/server";
    o.sampleVoice = dir + "/voice.wav";
    o.accessibilityTree = true;
    const std::string log = dir + "/stdout.txt";
    const auto [code, out] = sdktest::runDemoInChild(o, log);
    ASSERT_EQ(code, 0) << out;
    // The summary names the recorded clip and its length: the play script's span.
    const std::size_t at = out.find("; recorded "), open = out.find(" (", at), close = out.find(" s)", open);
    ASSERT_TRUE(at != std::string::npos && open != std::string::npos && close != std::string::npos) << out;
    const std::string clip = out.substr(at + 11, open - at - 11);
    EXPECT_NE(clip.find("/clips/game-"), std::string::npos) << clip;
    EXPECT_TRUE(std::filesystem::exists(clip)) << clip;
    EXPECT_NEAR(std::stod(out.substr(open + 2, close - open - 2)), 3.0, 0.2) << out;
    EXPECT_NE(out.find("result 0 (OK)"), std::string::npos) << out;
    EXPECT_NE(out.find("with a face commentary"), std::string::npos) << out;
    EXPECT_NE(out.find("uploaded; its page is"), std::string::npos) << out;
    // The upload's picture is taken while it runs, its bar part of the way.
    const std::size_t shot = out.find("share-uploading:\n");
    ASSERT_NE(shot, std::string::npos) << out;
    const std::string tree = out.substr(shot, out.find("accessibility tree of", shot) - shot);
    EXPECT_NE(tree.find("Uploading\u2026 = "), std::string::npos) << tree;
}

// A store that cannot take the recording (here its clips folder cannot be made): the first tap
// of the record button is refused, and the run ends at once saying why, instead of playing a
// game that records nothing and waiting for a recording that never began.
TEST_F(DemoLoop, ARefusedRecordingEndsTheRunAtOnceWithTheReason) {
    const std::string dir = scratch("demo-refused");
    demo::DemoOptions o;
    o.mode = demo::DemoOptions::Mode::Headless;
    o.playSeconds = 3;
    o.outputDir = dir + "/out";
    o.storeDir = dir + "/store";
    o.serverDir = dir + "/server";
    o.sampleVoice = dir + "/voice.wav";
    std::filesystem::create_directories(o.storeDir);
    std::ofstream(o.storeDir + "/clips") << "a file where the clips folder goes";
    const auto [code, out] = sdktest::runDemoInChild(o, dir + "/output.txt", true);
    EXPECT_NE(code, 0) << out;
    EXPECT_NE(out.find("the recording did not start"), std::string::npos) << out;
    EXPECT_NE(out.find("cannot make"), std::string::npos) << out;
}

}  // namespace
