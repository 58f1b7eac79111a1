// What a component says when its resources are not in the folder it reads.
#include "platform/ui/ComponentResources.h"

#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test works in its own folder, named with the process id so that test binaries running side
// by side do not share it. The main bundle path and the preferred languages belong to the whole
// process, so TearDown sets both again for the tests that follow.
class ComponentResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("component-resources-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; a stray table would
        // make a missing one look present.
        fs::remove_all(root_);
        fs::create_directories(root_);
        savedMain_ = fnd::Bundle::mainBundle().bundlePath();
        fnd::setPreferredLanguages({"en"});
    }
    void TearDown() override {
        fnd::Bundle::setMainBundlePath(savedMain_);
        fnd::setPreferredLanguages({});
        fs::remove_all(root_);
    }
    // Creates the parent folders first, because std::ofstream creates none and would fail without
    // a word.
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }

    fs::path root_;
    std::string savedMain_;
};

TEST_F(ComponentResourcesTest, SaysWhatIsMissingForEachComponent) {
    write("en.lproj/HovrexEdit.strings", "\"A\" = \"a\";\n");
    fs::create_directories(root_ / "HovrexEdit.bundle");
    // HovrexCloud has its image bundle, but its table lies outside en.lproj, so only the table is
    // reported. HovrexEdit has both and is reported in no case.
    fs::create_directories(root_ / "HovrexCloud.bundle");
    // Texts are read from <language>.lproj only.
    write("HovrexCloud.strings", "\"A\" = \"a\";\n");
    const std::string folder = root_.string();
    struct Case {
        std::vector<std::string> components;
        std::string said;  // empty: nothing
    } cases[] = {
        {{"HovrexEdit"}, ""},
        {{"HovrexCloud"}, "no string table HovrexCloud.strings in " + folder + "; texts show as their keys"},
        {{"Other"}, "no string table Other.strings, no image bundle Other.bundle in " + folder +
                        "; texts show as their keys and images stay empty"},
        {{"HovrexEdit", "HovrexCloud"}, "no string table HovrexCloud.strings in " + folder + ";"},
    };
    fnd::Bundle::setMainBundlePath(folder);
    for (const auto& c : cases) {
        const std::string said = ui::ComponentResources::missingResources(folder, c.components);
        // An empty expectation needs an exact comparison, since every string starts with "". The
        // others compare only the beginning: rfind(x, 0) returns 0 just when the line starts with
        // x.
        if (c.said.empty()) EXPECT_EQ(said, "") << c.components.front();
        else EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    }
    // A folder that is not there at all lacks everything.
    const std::string none = (root_ / "none").string();
    EXPECT_EQ(ui::ComponentResources::missingResources(none, {"HovrexEdit"})
                  .rfind("no string table HovrexEdit.strings, no image bundle HovrexEdit.bundle in " + none, 0),
              0u);
}

// When the folder is the main bundle that was looked for, the line names every place looked at.
TEST_F(ComponentResourcesTest, TheMainBundleSearchIsNamed) {
    const char* env = std::getenv("HOVREX_RESOURCES");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::optional<std::string> savedEnv = env ? std::optional<std::string>(env) : std::nullopt;
    ::unsetenv("HOVREX_RESOURCES");
    const std::string built = (root_ / "built").string();
    fs::create_directories(built);
    const std::string chosen = fnd::Bundle::locateMainBundle(built);
    // Put back before the assertion, because a failing ASSERT_EQ leaves the test at once and later
    // tests would run without the variable.
    if (savedEnv) ::setenv("HOVREX_RESOURCES", savedEnv->c_str(), 1);
    ASSERT_EQ(chosen, built);

    const std::string said = ui::ComponentResources::missingResources(built, {"HovrexEdit"});
    std::string looked;
    for (const auto& t : fnd::Bundle::mainBundleFoldersTried()) looked += (looked.empty() ? "" : ", ") + t;
    EXPECT_NE(said.find(" in " + built + " (looked in " + looked + ");"), std::string::npos) << said;
    // The trailing ", " also requires another folder to follow this one in the list.
    EXPECT_NE(looked.find("/share/hovrex/resources, "), std::string::npos) << looked;
}

}  // namespace
