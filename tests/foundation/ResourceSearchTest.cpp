// Where the main bundle is looked for: beside the executable first, then the folders fixed at
// build time, so that a moved install keeps its resources.
#include "platform/foundation/ResourceSearch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using fnd::ResourceSearch;

namespace {

struct Case {
    const char* what;
    std::vector<std::string> folders;     // made under the temporary folder
    std::string environment;              // relative to it; empty: unset
    std::vector<std::string> configured;  // relative to it
    std::string chosen;                   // relative to it
    std::vector<std::string> tried;       // relative to it
};

TEST(ResourceSearchTest, BesideTheExecutableComesBeforeTheBuildTimeFolders) {
    const std::string game = "game/bin";
    const std::string prefix = "game/share/hovrex/resources";     // the prefix moved whole
    const std::string copied = "game/bin/share/hovrex/resources";  // share/ beside the program
    const std::string built = "old/share/hovrex/resources";       // where the package was at build time
    const std::string other = "configured/share/hovrex/resources";
    const std::vector<Case> cases = {
        {"the moved prefix wins over a build-time folder that still exists", {prefix, copied, built}, "",
         {built}, prefix, {prefix}},
        {"the share folder copied beside the program", {copied, built}, "", {built}, copied, {prefix, copied}},
        {"a program run where it was built finds the package's folder", {built, other}, "", {built, other}, built,
         {prefix, copied, built}},
        {"the configured folders in their order, missing ones skipped", {other}, "", {built, other}, other,
         {prefix, copied, built, other}},
        {"a folder given twice is looked at once", {}, "", {built, built}, game,
         {prefix, copied, built, game}},
        {"nothing anywhere: the executable's folder, tried last", {}, "", {}, game, {prefix, copied, game}},
        {"the environment is the only place, even when it is wrong", {prefix}, "nowhere", {built}, "nowhere",
         {"nowhere"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir.path() + "/" + game);
        for (const auto& f : c.folders) std::filesystem::create_directories(dir.path() + "/" + f);
        auto at = [&](const std::string& relative) { return dir.path() + "/" + relative; };

        ResourceSearch::Places places;
        places.environment = c.environment.empty() ? "" : at(c.environment);
        places.executableFolder = at(game);
        for (const auto& f : c.configured) places.configured.push_back(at(f));

        const ResourceSearch::Result found = ResourceSearch::locate(places);
        EXPECT_EQ(found.folder, at(c.chosen));
        std::vector<std::string> tried;
        for (const auto& t : c.tried) tried.push_back(at(t));
        EXPECT_EQ(found.tried, tried);
    }
}

// A file where a folder is looked for is no resource folder.
TEST(ResourceSearchTest, AFileInPlaceOfTheFolderIsPassedOver) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/bin");
    dir.write("share/hovrex/resources", "not a folder");
    std::filesystem::create_directories(dir.path() + "/built");
    const auto found = ResourceSearch::locate({"", dir.path() + "/bin", {dir.path() + "/built"}});
    EXPECT_EQ(found.folder, dir.path() + "/built");
    EXPECT_EQ(found.tried.front(), dir.path() + "/share/hovrex/resources");
}

// The process's own places: the environment as it is, the folder of the running test program.
TEST(ResourceSearchTest, TheProcessSearchStartsAtTheRunningProgram) {
    const auto places = ResourceSearch::ofProcess({"/built"});
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(places.executableFolder, self);
    ASSERT_FALSE(places.configured.empty());
    EXPECT_EQ(places.configured.front(), "/built");
}

}  // namespace
