// The host context serves the editor's images and texts from the built resources.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "sdk/kit/DefaultContext.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks a context built on the resources folder through its lookups: images by bundle-relative
// name, texts by key, then the plain state it holds. A failed lookup shows in the return value,
// null for an image and the key itself for a text. The fixture gives each test a fresh context,
// while the preferred languages are set outside it and are cleared after each test.
class Context : public ::testing::Test {
protected:
    void TearDown() override { fnd::setPreferredLanguages({}); }
    sdk::DefaultContext context{testhost::TestPaths::resourcesDir()};
};

TEST_F(Context, ImagesComeFromEitherBundleAtTheirPointSize) {
    auto play = context.imageNamed("MediaPlayer/PlayIcon@2x.png");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->scale(), 2);
    // The size is in points: at scale 2, a picture 80 pixels wide reports 40.
    EXPECT_EQ(play->size().width * 2, play->pixelWidth());
    // Only the share bundle has the avatar placeholder.
    EXPECT_NE(context.imageNamed("Common/default_user_icon@2x.jpg"), nullptr);
    EXPECT_EQ(context.imageNamed("MediaPlayer/NoSuchIcon@2x.png"), nullptr);
}

TEST_F(Context, NamesThatLeaveTheBundlesGiveNone) {
    for (const char* name : {"../en.lproj/HovrexEdit.strings", "/etc/passwd", "MediaPlayer/../../HovrexCloud.bundle/x.png", ""})
        EXPECT_EQ(context.imageNamed(name), nullptr) << name;
}

TEST_F(Context, TextsFollowTheLanguageAndFallBackToTheKey) {
    fnd::setPreferredLanguages({"en"});
    const std::string ok = context.localizedStringWithName("BUTTON_OK");
    // A missing text comes back as its key, so only a different string proves the table was read.
    EXPECT_NE(ok, "BUTTON_OK");
    EXPECT_FALSE(ok.empty());
    EXPECT_EQ(context.localizedStringWithName("NO_SUCH_KEY_ANYWHERE"), "NO_SUCH_KEY_ANYWHERE");
    fnd::setPreferredLanguages({"zh-Hans"});
    // The same context answers both times, so a language changed after the first lookup must still
    // take effect.
    EXPECT_NE(context.localizedStringWithName("BUTTON_OK"), ok);
}

TEST_F(Context, KeepsTheOrientationLockAndTheUser) {
    EXPECT_FALSE(context.isOrientationLocked());
    context.setInterfaceOrientationLocked(true);
    EXPECT_TRUE(context.isOrientationLocked());
    EXPECT_NE(context.currentUser(), nullptr);
    EXPECT_FALSE(context.shareAfterUploadCompleted());
}

// A folder without the resources is said once, naming it; the built one gives no line.
TEST(DefaultContextResources, AMissingFolderIsSaidInOneLine) {
    fnd::LogCapture log;
    const std::string nowhere = testhost::TestPaths::resourcesDir() + "/no-such-folder";
    sdk::DefaultContext missing(nowhere);
    // Both lookups run before the lines are counted, so a line logged by either would fail the
    // count.
    EXPECT_EQ(missing.localizedStringWithName("BUTTON_OK"), "BUTTON_OK");
    EXPECT_EQ(missing.imageNamed("MediaPlayer/PlayIcon@2x.png"), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind from position 0 matches only at the start; what follows the semicolon is left open.
    EXPECT_EQ(log.lines()[0].rfind("sdk::DefaultContext: no string table HovrexEdit.strings, no image bundle "
                                   "HovrexEdit.bundle, no string table HovrexCloud.strings, no image bundle "
                                   "HovrexCloud.bundle in " + nowhere + ";", 0),
              0u)
        << log.lines()[0];
    sdk::DefaultContext built(testhost::TestPaths::resourcesDir());
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
