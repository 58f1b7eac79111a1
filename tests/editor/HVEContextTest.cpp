// The editor component's resource context: its own bundle and table, its two stored properties.
#include <gtest/gtest.h>

#include "editor/HVEContext.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "tests/support/FirstCallsRace.h"
#include "tests/support/MainBundleFixture.h"

#include <cstdlib>

namespace {

using HVEContextTest = testhost::MainBundleFixture;

TEST_F(HVEContextTest, ReadsTheEditorsBundleAndTableOnly) {
    writePng("HovrexEdit.bundle/MediaPlayer/PlayIcon@2x.png", 8, 6);
    // CloudOnly exists in the other component's bundle alone, so the null expected for it below
    // shows that the lookup stays in its own bundle.
    writePng("HovrexCloud.bundle/Editor/CloudOnly@2x.png", 2, 2);
    writePng("HovrexEdit.bundle/a.png", 10, 10);
    writePng("HovrexEdit.bundle/a.png.png", 2, 2);
    // This file really lies beside the bundle, so a null for "../outside.png" means the path was
    // refused, not that nothing was there.
    writePng("outside.png", 2, 2);
    writeText("en.lproj/HovrexEdit.strings", "\"BUTOTN_DELETE\" = \"Delete\";\n");
    writeText("en.lproj/HovrexCloud.strings", "\"BUTTON_OK\" = \"Cloud OK\";\n");

    HVEContext context;
    // The file is 8 by 6 pixels and its @2x name makes that 4 by 3 points.
    auto play = context.imageNamed("MediaPlayer/PlayIcon@2x.png");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->size(), (ui::Size{4, 3}));
    // Both files exist, and the size tells which was loaded: 10 by 10 is a.png, 2 by 2 would be
    // a.png.png.
    auto cut = context.imageNamed("a.png.png");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->size(), (ui::Size{10, 10}));
    for (const char* none : {"Editor/CloudOnly@2x.png", "icon", "../outside.png",
                             "a/../../outside.png", "/etc/x.png"})
        EXPECT_EQ(context.imageNamed(none), nullptr) << none;

    EXPECT_EQ(context.localizedStringWithName("BUTOTN_DELETE"), "Delete");
    // Only the other table has this key, and a key that is not found comes back as its own text.
    EXPECT_EQ(context.localizedStringWithName("BUTTON_OK"), "BUTTON_OK");
}

TEST_F(HVEContextTest, AMissingBundleIsLookedForAgainOnTheNextCall) {
    HVEContext context;
    EXPECT_EQ(context.imageNamed("a.png"), nullptr);
    // The bundle appears only after the first lookup failed, and the same context must find it, so
    // a failure must not be remembered.
    writePng("HovrexEdit.bundle/a.png", 2, 2);
    EXPECT_NE(context.imageNamed("a.png"), nullptr);
}

// The editor's own table without its images: one line, naming only what is missing.
TEST_F(HVEContextTest, AMissingImageBundleIsSaidOnce) {
    writeText("en.lproj/HovrexEdit.strings", "\"BUTTON_OK\" = \"OK\";\n");
    HVEContext context;
    fnd::LogCapture log;
    // The second round would add another line if the message were logged on each lookup.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(context.imageNamed("a.png"), nullptr);
        EXPECT_EQ(context.localizedStringWithName("BUTTON_OK"), "OK");
    }
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind from position 0 can match only at the start, so this compares the prefix and lets more
    // text follow.
    EXPECT_EQ(log.lines()[0].rfind("HovrexEdit: no image bundle HovrexEdit.bundle in " + root_.string() + "; images stay empty", 0),
              0u)
        << log.lines()[0];
}

struct Delegate : ui::ApplicationDelegate {};

TEST(HVEContextProperties, LockFlagIsStoredAndTheDelegateReferenceClearsItself) {
    HVEContext context;
    EXPECT_FALSE(context.interfaceOrientationLocked());
    EXPECT_EQ(context.appDelegater(), nullptr);

    context.setInterfaceOrientationLocked(true);
    EXPECT_TRUE(context.interfaceOrientationLocked());

    auto delegate = std::make_shared<Delegate>();
    context.setAppDelegater(delegate);
    EXPECT_EQ(context.appDelegater(), delegate);
    // A strong reference in the context would make this 2.
    EXPECT_EQ(delegate.use_count(), 1) << "the context must not keep the delegate alive";
    delegate.reset();
    EXPECT_EQ(context.appDelegater(), nullptr);
}

// Run in a fresh process so that these really are the first calls.
TEST(HVEContextDeathTest, RacingFirstCallsShareOneInstance) {
    // This style runs the test binary again for the child, so no instance made by an earlier test
    // exists there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(testhost::firstCallsShareOneInstance<HVEContext>() ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
