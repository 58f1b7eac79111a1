// The share component's resource context against a main bundle built in a temporary folder.
#include <gtest/gtest.h>

#include "cloud/HXCContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "tests/support/FirstCallsRace.h"
#include "tests/support/MainBundleFixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HXCContextTest : public testhost::MainBundleFixture {
protected:
    fs::path bundle() const { return root_ / "HovrexCloud.bundle"; }
};

std::optional<ui::Size> sizeOf(const std::shared_ptr<ui::Image>& image) {
    if (!image) return std::nullopt;
    return image->size();
}

TEST_F(HXCContextTest, NamesResolveByTheFirstExtensionAndNeverLeaveTheBundle) {
    writePng(bundle() / "MediaPlayer" / "PlayIcon@2x.png", 8, 6);  // double density: 4 x 3
    writePng(bundle() / "a.png", 10, 10);
    writePng(bundle() / "a.png.png", 2, 2);
    writePng(bundle() / "icon", 5, 5);  // a real image, but its name has no extension
    writePng(bundle() / "old", 6, 6);   // what a dot in a folder's name would cut to
    writePng(bundle() / "sub" / "keep.png", 3, 3);
    writeText(bundle() / "broken.png", "not an image");
    writePng(root_ / "outside.png", 7, 7);  // beside the bundle, in the main bundle

    struct Case {
        std::string name;
        std::optional<ui::Size> size;
    };
    const std::vector<Case> cases = {
        {"MediaPlayer/PlayIcon@2x.png", ui::Size{4, 3}},
        {"a.png.png", ui::Size{10, 10}},  // cut at the first ".png": the file a.png
        {"a.png", ui::Size{10, 10}},
        {"icon", std::nullopt},
        {"old.d/icon", std::nullopt},  // the last part has no extension
        {"old.", std::nullopt},
        {"missing.png", std::nullopt},
        {"broken.png", std::nullopt},
        {"MediaPlayer/PlayIcon@2x.jpg", std::nullopt},  // taken literally, no variants
        {"MediaPlayer/PlayIcon.png", std::nullopt},
        {"sub/../a.png", ui::Size{10, 10}},             // climbs, but stays inside
        {"../outside.png", std::nullopt},
        {"sub/../../outside.png", std::nullopt},
        {(root_ / "outside.png").string(), std::nullopt},
        {"/etc/x.png", std::nullopt},
        {"", std::nullopt},
        {".png", std::nullopt},
    };
    HXCContext context;
    for (const auto& c : cases) EXPECT_EQ(sizeOf(context.imageNamed(c.name)), c.size) << c.name;
}

TEST_F(HXCContextTest, EachLookupReadsTheFileAgain) {
    writePng(bundle() / "Common" / "x@2x.png", 4, 4);
    HXCContext context;
    EXPECT_EQ(sizeOf(context.imageNamed("Common/x@2x.png")), (ui::Size{2, 2}));
    writePng(bundle() / "Common" / "x@2x.png", 12, 8);
    EXPECT_EQ(sizeOf(context.imageNamed("Common/x@2x.png")), (ui::Size{6, 4}));
    fs::remove(bundle() / "Common" / "x@2x.png");
    EXPECT_EQ(context.imageNamed("Common/x@2x.png"), nullptr);
}

TEST_F(HXCContextTest, AMissingBundleIsLookedForAgainOnTheNextCall) {
    HXCContext context;
    EXPECT_EQ(context.imageNamed("a.png"), nullptr);
    EXPECT_EQ(context.imageNamed("a.png"), nullptr);
    writePng(bundle() / "a.png", 2, 2);
    EXPECT_EQ(sizeOf(context.imageNamed("a.png")), (ui::Size{2, 2}));
}

// A game whose resources are not where the main bundle looks hears of it once, in one line
// naming what is missing and the folders looked in, rather than seeing keys and empty buttons.
TEST_F(HXCContextTest, AMissingTableOrBundleIsSaidInOneLineNamingTheFolders) {
    HXCContext context;
    fnd::LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(context.localizedStringWithName("BUTTON_BACK"), "BUTTON_BACK");
        EXPECT_EQ(context.imageNamed("a.png"), nullptr);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string folder = root_.string();
    EXPECT_NE(log.lines()[0].find("HovrexCloud: no string table HovrexCloud.strings, no image bundle "
                                  "HovrexCloud.bundle in " + folder + "; "),
              std::string::npos)
        << log.lines()[0];

    // Once they are there: texts and images, and nothing more said.
    writeText(root_ / "en.lproj" / "HovrexCloud.strings", "\"BUTTON_BACK\" = \"Back\";\n");
    writePng(bundle() / "a.png", 2, 2);
    EXPECT_EQ(context.localizedStringWithName("BUTTON_BACK"), "Back");
    EXPECT_NE(context.imageNamed("a.png"), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);

    // Another folder is checked afresh: there only the images are missing.
    const fs::path other = root_ / "other";
    writeText(other / "en.lproj" / "HovrexCloud.strings", "\"BUTTON_BACK\" = \"Back\";\n");
    fnd::Bundle::setMainBundlePath(other.string());
    EXPECT_EQ(context.localizedStringWithName("BUTTON_BACK"), "Back");
    EXPECT_EQ(context.localizedStringWithName("BUTTON_BACK"), "Back");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1].find("no string table"), std::string::npos) << log.lines()[1];
    EXPECT_NE(log.lines()[1].find("no image bundle HovrexCloud.bundle in " + other.string()), std::string::npos)
        << log.lines()[1];
}

TEST_F(HXCContextTest, AFileNamedLikeTheBundleIsNoBundle) {
    writeText(root_ / "HovrexCloud.bundle", "a file, not a folder");
    HXCContext context;
    EXPECT_EQ(context.imageNamed("a.png"), nullptr);
    fs::remove(root_ / "HovrexCloud.bundle");
    writePng(bundle() / "a.png", 2, 2);
    EXPECT_NE(context.imageNamed("a.png"), nullptr);
}

TEST_F(HXCContextTest, TextsComeFromTheComponentsOwnTableWithTheKeyAsFallback) {
    writeText(root_ / "en.lproj" / "HovrexCloud.strings",
              "/* share */\n\"BUTTON_CANEL\" = \"Cancel\";\n\"EMPTY\" = \"\";\n");
    writeText(root_ / "en.lproj" / "HovrexEdit.strings", "\"BUTTON_CANEL\" = \"Not ours\";\n");
    writeText(root_ / "zh-Hans.lproj" / "HovrexCloud.strings", "\"BUTTON_CANEL\" = \"取消\";\n");
    // A table inside the image bundle is not the component's table.
    writeText(bundle() / "en.lproj" / "HovrexCloud.strings", "\"ONLY_IN_BUNDLE\" = \"no\";\n");

    HXCContext context;
    EXPECT_EQ(context.localizedStringWithName("BUTTON_CANEL"), "Cancel");
    EXPECT_EQ(context.localizedStringWithName("NO_SUCH_KEY"), "NO_SUCH_KEY");
    EXPECT_EQ(context.localizedStringWithName("ONLY_IN_BUNDLE"), "ONLY_IN_BUNDLE");
    EXPECT_EQ(context.localizedStringWithName("EMPTY"), "");
    fnd::setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(context.localizedStringWithName("BUTTON_CANEL"), "取消");
}

// Run in a fresh process so that these really are the first calls.
TEST(HXCContextDeathTest, RacingFirstCallsShareOneInstance) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(testhost::firstCallsShareOneInstance<HXCContext>() ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
