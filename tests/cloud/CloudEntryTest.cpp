// The share component's entry: the upload title default, the core's sound and orientation, and
// the close handler's order.
#include <gtest/gtest.h>

#include "cloud/HXCMainContainer.h"
#include "cloud/HovrexCloud.h"
#include "host/DGKComponentManager.h"
#include "host/Hovrex.h"
#include "tests/cloud/CloudFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace {

class CloudEntryTest : public cloudtest::CloudFixture {
protected:
    // The core's commands and the caller's result, in order.
    std::vector<std::string> coreAndResult() const {
        std::vector<std::string> out;
        // rfind with position 0 matches at the very start or not at all, so this is a prefix test;
        // commands from other parts of the host are dropped.
        for (auto& c : host->calls().commands())
            if (c.rfind("Hovrex.", 0) == 0 || c == "result") out.push_back(c);
        return out;
    }
    // The handler writes into the same log as the core's commands, so one list shows where the
    // result falls among them.
    std::function<void()> result() {
        // Weak: the container keeps the last handler after the test and its host have gone.
        return [weak = std::weak_ptr<testhost::TestHost>(host)] {
            if (auto h = weak.lock()) h->calls().command("result");
        };
    }
};

TEST_F(CloudEntryTest, TheUploadTitleIsSetOnlyWhenItHasNone) {
    struct Case {
        std::optional<std::string> stored, given, expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Boss fight", "Boss fight"},
        {"Mine", "Boss fight", "Mine"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"", "Boss fight", ""},  // an empty title is still a title
    };
    auto container = HXCMainContainer::sharedMainContainer();
    app().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);  // the screen leaves it alone
    for (const auto& c : cases) {
        auto recording = host->recording();
        recording->titled(c.stored);
        HovrexCloud::shareWithTitle(c.given, recording, result());
        // Compared as optionals, so a missing title and an empty one stay different: a stored ""
        // must not turn into "Boss fight".
        EXPECT_EQ(recording->uploadInfo()->title(), c.expected);
        EXPECT_EQ(container->title(), c.given) << "the screens get the caller's title";
        EXPECT_EQ(container->recording(), recording);
        container->hide();
    }
}

TEST_F(CloudEntryTest, OpenPausesAndLocksCloseUnlocksResumesThenReports) {
    // This key window at level 0 is what the share window measures from: it opens one above, at 1.
    auto game = gameWindow(0);
    HovrexCloud::shareWithTitle("t", host->recording(), result());
    auto container = HXCMainContainer::sharedMainContainer();
    ASSERT_NE(container->window(), nullptr);
    EXPECT_TRUE(container->window()->isKeyWindow());
    EXPECT_EQ(container->window()->windowLevel(), 1);
    EXPECT_EQ(coreAndResult(), (std::vector<std::string>{"Hovrex.pauseAllSound",
                                                         "Hovrex.setInterfaceOrientationLocked(true)"}));
    // Emptied here so that the next list holds the closing steps alone.
    host->calls().clear();
    container->hide();
    // The caller's handler comes last, when rotation is unlocked and sound is back, so the game
    // can act on the result at once.
    EXPECT_EQ(coreAndResult(), (std::vector<std::string>{"Hovrex.setInterfaceOrientationLocked(false)",
                                                         "Hovrex.resumeAllSound", "result"}));
}

TEST_F(CloudEntryTest, WithoutCoreRecordingOrCallbackItStillOpensAndCloses) {
    auto container = HXCMainContainer::sharedMainContainer();

    // With no core there is nothing to pause or lock, yet the handler must still run: two opens
    // and closes, first without a recording and then without upload info, leave exactly two
    // results.
    host->coreComponentAbsent();
    HovrexCloud::shareWithTitle("t", nullptr, result());
    ASSERT_NE(container->window(), nullptr);
    container->hide();
    auto noInfo = host->recording();
    noInfo->withoutUploadInfo();
    HovrexCloud::shareWithTitle("t", noInfo, result());
    ASSERT_NE(container->window(), nullptr);
    container->hide();
    EXPECT_EQ(coreAndResult(), (std::vector<std::string>{"result", "result"}));
    host->calls().clear();

    // The core is back and the handler is null: the four core commands stay paired and no result
    // is logged.
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
    HovrexCloud::shareWithTitle("t", host->recording(), nullptr);
    container->hide();
    EXPECT_EQ(coreAndResult(), (std::vector<std::string>{"Hovrex.pauseAllSound",
                                                         "Hovrex.setInterfaceOrientationLocked(true)",
                                                         "Hovrex.setInterfaceOrientationLocked(false)",
                                                         "Hovrex.resumeAllSound"}));
}

TEST_F(CloudEntryTest, TheRegisteredClassObjectIsFoundAndForwards) {
    DGKComponentManager::defaultManager()->registerComponent(HovrexCloud::classObject());
    auto found = DGKComponentManager::defaultManager()->getComponents<IHovrexCloud>();
    // The lookup goes by interface, so the class object just registered is the single match; the
    // assertion also guards found[0].
    ASSERT_EQ(found.size(), 1u);
    found[0]->shareWithTitle("t", host->recording(), result());
    auto container = HXCMainContainer::sharedMainContainer();
    ASSERT_NE(container->window(), nullptr);
    container->hide();
    // One result shows that the call through the class object passed the handler on, and ran it
    // once.
    EXPECT_EQ(host->calls().count("result"), 1);
}

// The text is compared, not the pointer. Code that observes by the literal string depends on this
// exact spelling, so a changed letter would silently cut it off.
TEST(CloudEntryNames, ExportedNotificationNames) {
    EXPECT_STREQ(HXSWindowWillCloseNotif, "SocialWindowWillClose");
    EXPECT_STREQ(HXCDidCompleteUploadRecordNotification, "HovrexVideoUploadeCompleted");
}

}  // namespace
