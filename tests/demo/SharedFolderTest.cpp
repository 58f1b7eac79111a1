// What the demo and the renderer write beside a path in a folder others may share (screenshots,
// the sample voice and clip) goes under a name of its own first: a link planted at any name
// they used to pick (the path with ".tmp<pid>" or ".part") is never followed or truncated, and
// the file still arrives whole at its path.
#include "platform/render/Bitmap.h"
#include "platform/render/PngWriter.h"
#include "programs/demo/game/SampleClip.h"
#include "programs/demo/game/SampleVoice.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SharedFolder : public sdktest::HostTest {};

TEST_F(SharedFolder, WritersNeverFollowALinkPlantedBesideTheirPath) {
    const std::string dir = scratch("shared");
    const std::string victim = scratch("victim") + "/precious.txt";
    std::ofstream(victim) << "keep me";
    const std::string pid = std::to_string(::getpid());
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> planted;  // the names it used to pick
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"a screenshot", dir + "/01-game.png", {".tmp" + pid},
         [](const std::string& p) { return gfx::PngWriter::write(gfx::Bitmap(8, 8), p); }},
        {"the sample voice", dir + "/voice.wav", {".tmp" + pid},
         [](const std::string& p) { return demo::SampleVoice::make(p, 0.5); }},
        {"the sample clip", dir + "/sample.mp4", {".part"},
         [](const std::string& p) {
             demo::SampleClip::Options o;
             o.seconds = 0.5;
             o.width = 64;
             o.height = 48;
             return demo::SampleClip::make(p, o);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& suffix : c.planted) fs::create_symlink(victim, c.path + suffix);
        EXPECT_TRUE(c.write(c.path));
        EXPECT_EQ(slurp(victim), "keep me");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.path)));
        EXPECT_GT(fs::file_size(c.path), 40u);
        for (const auto& suffix : c.planted) EXPECT_TRUE(fs::is_symlink(c.path + suffix)) << "left as it was";
    }
}

}  // namespace
