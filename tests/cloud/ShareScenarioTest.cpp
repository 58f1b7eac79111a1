// A whole share as a user does it, on each screen: open, edit the title, upload with progress
// to completion, share, close; the caller hears back once.
#include <gtest/gtest.h>

#include "cloud/HovrexCloud.h"
#include "host/HXEUploadInfo.h"
#include "tests/cloud/ShareFixture.h"
#include "tests/support/Input.h"
#include "tests/support/TestPaths.h"

#include <fstream>
#include <string>

namespace {

using sharetest::ShareFixture;
using testhost::Input;

// Walks one share from HovrexCloud::shareWithTitle to the closed window, with simulated taps for
// the user and a scripted clip and host for the uploader and the share sheet. Both tests run
// retype, uploadToTheEnd and shareIt in that order, because the later steps expect the title typed
// in the first. After the back button is tapped, expectClosedOnce checks the call log of the whole
// run and the counter that the close handler shares with the fixture.
class ShareScenario : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        host->shareFacilityPresent();
        host->socialComponentPresent();
        host->userLoggedIn();
        const std::string path = testhost::TestPaths::scratchDir() + "/boss.mp4";
        // Five bytes over 3 x 1048576, so the tests wait for the size line to read "(3 M)": the
        // surplus must not show.
        std::ofstream(path, std::ios::binary) << std::string(3 * 1048576 + 5, 'v');
        clip->atPath(path);
        clip->uploadInfo()->setThumbImage(sharetest::solidImage(320, 180));
    }

    // The user retypes the title in the field.
    static void retype(ui::TextView& field, const std::string& text) {
        // A failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(Input::tapView(field));
        ASSERT_TRUE(field.isFirstResponder());
        // The tap put the caret where it landed: select everything, then delete it.
        field.selectAll();
        field.deleteBackward();
        // Text left over here would join the inserted text and break the later exact matches on
        // "Final boss".
        ASSERT_TRUE(field.text().empty());
        field.insertText(text);
    }

    // The tap only starts the upload; the test then plays the uploader, reporting each stage
    // through the clip.
    void uploadToTheEnd(HXCShareViewController& screen) {
        ASSERT_TRUE(Input::tapView(*screen.uploadButton()));
        ASSERT_TRUE(clip->lastUpload().has_value());
        EXPECT_EQ(clip->lastUpload()->title, "Final boss");
        EXPECT_EQ(title(screen.uploadButton()), "Uploading…");
        clip->uploadPrepares();
        // The bar must show from 0 on, and 40 of 100 must read as 0.4. Stopping at 99 leaves it to
        // the completion to hide the bar.
        for (int loaded : {0, 40, 99}) {
            clip->uploadProgresses(loaded, 100);
            EXPECT_FALSE(screen.uploadButton()->progressView()->isHidden());
            EXPECT_DOUBLE_EQ(screen.uploadButton()->progress(), loaded / 100.0);
        }
        clip->uploadCompletes("v42", "http://videos.example/v42");
        EXPECT_TRUE(screen.uploadButton()->progressView()->isHidden());
        EXPECT_EQ(title(screen.uploadButton()), "Uploaded");
    }

    // The edited title goes out as the sheet's text, while the sheet's title keeps the opening
    // one. The tip is checked only after the sheet has finished.
    void shareIt(HXCShareViewController& screen) {
        ASSERT_TRUE(Input::tapView(*screen.shareButton()));
        ASSERT_EQ(host->shareSheets().size(), 1u);
        EXPECT_EQ(host->shareSheets()[0].text, "Final boss");
        EXPECT_EQ(host->shareSheets()[0].title, "Boss fight");  // the title it was opened with
        ASSERT_TRUE(host->finishShareSheet(1));
        ASSERT_EQ(host->tips().size(), 1u);
        EXPECT_EQ(host->tips()[0].text, "Shared!");
    }

    void expectClosedOnce() {
        EXPECT_EQ(container()->window(), nullptr);
        EXPECT_EQ(*results, 1);
        // Closing undoes the opening in reverse: the orientation lock goes first, then the sound
        // resumes.
        EXPECT_TRUE(host->calls().inOrder({"Hovrex.pauseAllSound", "Hovrex.setInterfaceOrientationLocked(true)",
                                           "recording.uploadWithTitle(Final boss)",
                                           "HXEPostlaneManager.showShareActionSheet(Final boss)",
                                           "HXETipMessageViewManager.showMessage(Shared!)",
                                           "Hovrex.setInterfaceOrientationLocked(false)",
                                           "Hovrex.resumeAllSound"}));
        // The fixture still holds the clip, so it can report after the screen has gone. Pending
        // work runs before the second count, so that a delayed call would show.
        clip->uploadProgresses(1, 1);  // late news reaches nobody
        host->runPending();
        EXPECT_EQ(*results, 1);
    }

    // The handler holds its own reference to the counter, not the fixture. Each call adds one, so
    // a second report would make it 2.
    std::function<void()> result() {
        return [count = results] { ++*count; };
    }
};

TEST_F(ShareScenario, Landscape) {
    HovrexCloud::shareWithTitle("Boss fight", clip, result());
    auto screen = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(
        container()->window()->rootViewController());
    ASSERT_NE(screen, nullptr);
    // The size line is filled in after opening, so the test waits for it.
    EXPECT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text() == "(3 M)"; }));
    EXPECT_NE(screen->videoThumbView()->backgroundImageForState(ui::ControlStateNormal), nullptr);

    retype(*screen->textView(), "Final boss");
    uploadToTheEnd(*screen);
    shareIt(*screen);

    // The test's own reference would keep the screen alive, so it is dropped before the tap. The
    // button stays held for tapping, so expiry also shows that the button does not own its screen.
    std::weak_ptr<HXCLandScapeShareViewController> weak = screen;
    auto back = screen->backButton();
    screen.reset();
    ASSERT_TRUE(Input::tapView(*back));
    host->runPending();
    EXPECT_TRUE(weak.expired());
    expectClosedOnce();
}

TEST_F(ShareScenario, Portrait) {
    // Orientation and bounds are set before the share opens, so that it comes up in portrait.
    app().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
    ui::Screen::mainScreen().setBounds({0, 0, 320, 568});
    HovrexCloud::shareWithTitle("Boss fight", clip, result());
    auto nav = std::dynamic_pointer_cast<HXSipadNavigationViewController>(container()->window()->rootViewController());
    ASSERT_NE(nav, nullptr);
    auto screen = std::dynamic_pointer_cast<HXSPortraiShareViewController>(nav->viewControllers().at(0));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text() == "(3 M)"; }));
    EXPECT_EQ(screen->durationLabel()->text(), "00:30");

    retype(*screen->textView(), "Final boss");
    // A tap beside the controls puts the keyboard away and the content back.
    ASSERT_TRUE(Input::tap(screen->contentView()->convertPointToView({160, 500}, nullptr)));
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_EQ(screen->contentView()->frame(), screen->view()->bounds());
    uploadToTheEnd(*screen);
    shareIt(*screen);

    std::weak_ptr<HXSPortraiShareViewController> weak = screen;
    auto back = screen->backButton();
    screen.reset();
    // The navigation controller holds the screen too, so this reference must go as well before
    // expiry can be expected.
    nav.reset();
    ASSERT_TRUE(Input::tapView(*back));
    host->runPending();
    EXPECT_TRUE(weak.expired());
    expectClosedOnce();
}

}  // namespace
