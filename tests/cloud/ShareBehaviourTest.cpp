// What both share screens do (told once in their common base): size texts, thumbnail crop,
// avatar, upload by state, progress, the queued share, the social component, the thumbnail tap.
#include <gtest/gtest.h>

#include "host/HXEUploadInfo.h"
#include "host/HXSUploadNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "host/DGKImageGetter.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Window.h"
#include "tests/cloud/ShareFixture.h"
#include "tests/support/TestPaths.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using sharetest::ShareFixture;
using sharetest::solidImage;

// The stream closes on return, so the full size is on disk before a caller opens the path. An
// existing file of that name is replaced. The content is plain x characters, which also serves as
// a file that is no image.
std::string writeFile(const std::string& name, std::size_t bytes) {
    const std::string path = testhost::TestPaths::scratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
    return path;
}

TEST(ShareSizeText, TruncatingUnitsAndRefusedSizes) {
    struct Case {
        std::int64_t size;
        std::optional<std::string> text;
    };
    // Division truncates and never rounds up: 1048575 / 1024 is 1023.99 and stays 1023 KB. G is
    // the largest unit, so the biggest 64-bit value gives 8589934591 G. A negative size has no
    // text at all.
    const std::vector<Case> cases = {
        {0, "(0 B)"},
        {1023, "(1023 B)"},
        {1024, "(1 KB)"},
        {1536, "(1 KB)"},
        {1048575, "(1023 KB)"},
        {1048576, "(1 M)"},
        {1073741823, "(1023 M)"},
        {1073741824, "(1 G)"},
        {std::numeric_limits<std::int64_t>::max(), "(8589934591 G)"},
        {-1, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HXCShareViewController::fileSizeText(c.size), c.text) << c.size;
}

TEST(ShareThumbnailCrop, LargestCentredPartWithTheBoxShape) {
    struct Case {
        ui::Size image, box;
        std::optional<ui::Rect> crop;
    };
    // The crop keeps one full side and centres the other. For 400 by 200 in a 105 by 63 box the
    // width is 200 * 105 / 63 = 333.33, leaving 66.67 to split into 33.33 on the left. For 200 by
    // 400 in 160 by 90 the height is 112.5 and y is (400 - 112.5) / 2 = 143.75. Any side that is
    // zero or negative gives no crop.
    const std::vector<Case> cases = {
        {{400, 200}, {105, 63}, ui::Rect{33.33333333333333, 0, 333.3333333333333, 200}},  // wider
        {{200, 400}, {160, 90}, ui::Rect{0, 143.75, 200, 112.5}},                        // taller
        {{160, 90}, {320, 180}, ui::Rect{0, 0, 160, 90}},                                // same shape
        {{0, 90}, {105, 63}, std::nullopt},
        {{160, 0}, {105, 63}, std::nullopt},
        {{160, 90}, {0, 63}, std::nullopt},
        {{160, 90}, {105, 0}, std::nullopt},
        {{160, 90}, {-5, 63}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto crop = HXCShareViewController::thumbnailCropRect(c.image, c.box);
        ASSERT_EQ(crop.has_value(), c.crop.has_value()) << c.image.width << "x" << c.image.height;
        // The assertion above has shown that both are empty here, so there is nothing to compare
        // and dereferencing would be undefined.
        if (!crop) continue;
        EXPECT_NEAR(crop->x(), c.crop->x(), 1e-9);
        EXPECT_NEAR(crop->y(), c.crop->y(), 1e-9);
        EXPECT_NEAR(crop->width(), c.crop->width(), 1e-9);
        EXPECT_NEAR(crop->height(), c.crop->height(), 1e-9);
    }
}

// Adds nothing to the fixture; it gives these tests their own suite name, since GoogleTest takes
// the suite name from the class.
class ShareBehaviour : public ShareFixture {};

TEST_F(ShareBehaviour, FileSizeArrivesFromTheHostThreadThroughTheMainQueue) {
    // The path must be set before opening, because the screen asks for the file's size as it
    // opens. 1536 bytes truncate to 1 KB.
    clip->atPath(writeFile("clip.mp4", 1536));
    auto screen = openLandscape();
    ASSERT_NE(screen, nullptr);
    // The callback ran on its own thread; the label changes only once the main queue runs.
    EXPECT_TRUE(host->runUntil([&] { return screen->uploadButton()->detailLabel()->text() == "(1 KB)"; }));
    EXPECT_TRUE(host->calls().has("recording.confirmModify"));
}

TEST_F(ShareBehaviour, NoFileOrAFolderKeepsTheGettingText) {
    // The folder does exist, so checking for existence alone would not be enough to pass; its size
    // must not be shown as a clip's size.
    for (std::string path : {std::string("/nonexistent/clip.mp4"), testhost::TestPaths::scratchDir()}) {
        clip->atPath(path);
        auto screen = openLandscape();
        // Runs whatever was queued for the main thread, so a wrong late update would have reached
        // the label before it is read.
        host->runPending();
        EXPECT_EQ(screen->uploadButton()->detailLabel()->text(), "(Checking size…)") << path;
    }
}

// The host could not make the clip: its reason is logged at once, and the size stays unknown.
TEST_F(ShareBehaviour, AClipThatCannotBeMadeLogsTheHostsReason) {
    clip->failingToConfirm("the clip's samples lie past the end of the file");
    // Capture starts before the screen opens, as the reason is logged during opening. The count of
    // one also rules out the same failure being logged twice.
    fnd::LogCapture log;
    auto screen = openLandscape();
    host->runPending();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("the clip's samples lie past the end of the file"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(screen->uploadButton()->detailLabel()->text(), "(Checking size…)");
}

TEST_F(ShareBehaviour, ThumbnailIsTheCentredCropAndAbsentOrEmptyImagesLeaveTheColour) {
    clip->uploadInfo()->setThumbImage(solidImage(400, 200));
    auto screen = openLandscape();
    auto bg = screen->videoThumbView()->backgroundImageForState(ui::ControlStateNormal);
    ASSERT_NE(bg, nullptr);
    const ui::Size box = screen->videoThumbView()->frame().size;
    // The image is wider than the box, so the crop keeps its full height of 200 and only the width
    // shrinks. The tolerances leave room for rounding to whole pixels.
    EXPECT_NEAR(bg->size().width / bg->size().height, box.width / box.height, 0.02);
    EXPECT_NEAR(bg->size().height, 200, 1);

    container()->hide();
    clip->uploadInfo()->setThumbImage(nullptr);
    screen = openLandscape();
    EXPECT_EQ(screen->videoThumbView()->backgroundImageForState(ui::ControlStateNormal), nullptr);
}

TEST_F(ShareBehaviour, AvatarFallsBackWithoutACrash) {
    host->socialComponentPresent();
    const std::string notImage = writeFile("avatar.png", 64);
    const std::string image = testhost::TestPaths::resourcesDir() + "/HovrexCloud.bundle/VideoList/play_button_icon_2@2x.png";
    struct Case {
        std::optional<std::string> avatar;
        bool loggedIn;
        bool expectImage;
    };
    // The foreground image is the avatar and the background image is the icon behind it. Only the
    // foreground may be missing: a bad address or an unreadable body leaves it null, while the
    // background is expected in all four rows.
    const std::vector<Case> cases = {
        {std::nullopt, false, true},                                   // host's default icon
        {std::string("not a url"), true, false},                       // no URL: nothing over the icon
        {fnd::Url::fileURLWithPath(notImage).absoluteString(), true, false},  // body is no image
        {fnd::Url::fileURLWithPath(image).absoluteString(), true, true},
    };
    for (const auto& c : cases) {
        if (c.loggedIn) host->userLoggedIn(c.avatar); else host->nobodyLoggedIn();
        auto screen = openLandscape();
        ASSERT_NE(screen->avatarButton(), nullptr);
        // The order matters: first the fetch has to finish, then the main queue has to run to put
        // its result on the button. Swapped, the button could be read too early.
        DGKImageGetter::sharedInstance()->waitUntilIdle();
        host->runPending();
        EXPECT_EQ(screen->avatarButton()->imageForState(ui::ControlStateNormal) != nullptr, c.expectImage)
            << c.avatar.value_or("none");
        EXPECT_NE(screen->avatarButton()->backgroundImageForState(ui::ControlStateNormal), nullptr);
        container()->hide();
    }
}

TEST_F(ShareBehaviour, BlankTitleIsRefusedWithTheAlert) {
    auto screen = openLandscape();
    // The last text holds an ideographic space and a no-break space, so the check must know
    // Unicode blanks and not only the ASCII ones.
    for (std::string blank : {"", "  \n\t", "\u3000\u00A0 "}) {
        screen->textView()->setText(blank);
        tap(screen->uploadButton());
        auto alert = topAlert();
        ASSERT_NE(alert, nullptr) << blank;
        EXPECT_EQ(alert->message(), "Please give your video a title.");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Got It");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        // Dismisses this alert, so that the next round cannot find it again and pass without a new
        // refusal.
        alert->pressButtonAtIndex(0);
    }
    EXPECT_FALSE(clip->lastUpload().has_value());
    EXPECT_EQ(title(screen->uploadButton()), "Upload");
}

TEST_F(ShareBehaviour, UploadAsksTheHostWithTheUntrimmedTextAndFollowsProgress) {
    host->userLoggedIn();
    auto data = std::make_shared<int>(7);
    clip->uploadInfo()->setAttachData(data);
    auto screen = openLandscape();
    // The spaces count only for the blank check. The host receives the text exactly as typed,
    // along with the attached data and the logged-in user.
    screen->textView()->setText("  Boss fight  ");
    tap(screen->uploadButton());
    ASSERT_TRUE(clip->lastUpload().has_value());
    EXPECT_EQ(clip->lastUpload()->title, "  Boss fight  ");
    EXPECT_EQ(clip->lastUpload()->userData, data);
    EXPECT_EQ(clip->lastUpload()->user, host->user());
    EXPECT_EQ(title(screen->uploadButton()), "Uploading…");

    const auto& bar = screen->uploadButton()->progressView();
    struct Step {
        std::int64_t loaded, total;
        double progress;
    };
    // A total of zero or less gives progress 0, which avoids a division by zero and, for 50 of
    // -10, a progress of -5. The bar is shown in these steps too.
    for (const Step& s : std::vector<Step>{{50, 200, 0.25}, {0, 0, 0}, {50, -10, 0}, {999, 1000, 0.999}}) {
        clip->uploadProgresses(s.loaded, s.total);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_DOUBLE_EQ(screen->uploadButton()->progress(), s.progress) << s.loaded << "/" << s.total;
    }
    clip->uploadFails();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(title(screen->uploadButton()), "Retry");
    tap(screen->uploadButton());  // a failed upload is retried
    // One call from the first tap and one from the retry after the failure.
    EXPECT_EQ(host->calls().commandsStartingWith("recording.uploadWithTitle").size(), 2u);
}

TEST_F(ShareBehaviour, ANotificationAboutAnotherUploadChangesNothing) {
    auto screen = openLandscape();
    tap(screen->uploadButton());
    clip->uploadProgresses(10, 100);
    const double before = screen->uploadButton()->progress();

    auto other = std::make_shared<HXEUploadInfo>();
    other->setState(UploadState::Uploaded);
    // Changes this clip's own byte count without announcing it. Progress stands at 10 / 100 = 0.1;
    // a screen that reacted to the other upload's notification and re-read its own numbers would
    // jump to 0.9.
    clip->uploadInfo()->setLoadBytes(90);
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(HXSUpdateUploadFileStateNotif, other);
    center.post(HXSPrepareUploadFileNotif, other);
    EXPECT_DOUBLE_EQ(screen->uploadButton()->progress(), before);
    EXPECT_EQ(title(screen->uploadButton()), "Uploading…");
    EXPECT_TRUE(host->shareSheets().empty());
}

TEST_F(ShareBehaviour, AnUploadRunningAtOpeningIsFollowedWithoutTapping) {
    // The state is set before opening, so the screen has to start following the upload as it is
    // built and not only after its own button is tapped.
    clip->inUploadState(UploadState::Uploading);
    auto screen = openLandscape();
    clip->uploadProgresses(30, 60);
    EXPECT_FALSE(screen->uploadButton()->progressView()->isHidden());
    EXPECT_DOUBLE_EQ(screen->uploadButton()->progress(), 0.5);
    tap(screen->uploadButton());  // still uploading: a tap does nothing
    EXPECT_FALSE(clip->lastUpload().has_value());
}

TEST_F(ShareBehaviour, RefusedUploadRegistersNothing) {
    clip->refusingUploads();
    auto screen = openLandscape();
    tap(screen->uploadButton());
    EXPECT_EQ(title(screen->uploadButton()), "Uploading…");  // set before asking, kept
    // After a refusal the screen is not listening for this upload, so progress reported later must
    // not bring up the bar.
    clip->uploadProgresses(10, 100);
    EXPECT_TRUE(screen->uploadButton()->progressView()->isHidden());
}

// The parameter says whether a queued share waits for the upload to end (true) or opens as soon as
// the file is prepared (false).
class ShareQueued : public ShareFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ShareQueued, QueuedShareOpensOnPrepareOrAtCompletion) {
    const bool waitsForEnd = GetParam();
    host->shareFacilityPresent();
    host->shareAfterUploadCompleted(waitsForEnd);
    auto screen = openLandscape();
    ASSERT_NE(screen->shareButton(), nullptr);

    tap(screen->shareButton());
    auto alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), 100);
    EXPECT_EQ(alert->message(),
              "The video has to be uploaded before it can be shared. Upload it now?");
    // Button 1 confirms: it marks the share as waiting and starts the upload in one step. Button 0
    // cancels, as a later test shows.
    alert->pressButtonAtIndex(1);
    EXPECT_TRUE(screen->needShare());
    EXPECT_TRUE(clip->lastUpload().has_value());

    tap(screen->shareButton());  // while the share waits, taps are ignored
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());

    // The server knows the clip once its file is prepared.
    clip->uploadInfo()->setVideoId("v1");
    clip->uploadPrepares();
    // With false the queue is emptied here and one sheet is open; with true the share is still
    // waiting and there is no sheet.
    EXPECT_EQ(screen->needShare(), waitsForEnd);
    EXPECT_EQ(host->shareSheets().size(), waitsForEnd ? 0u : 1u);

    clip->uploadProgresses(50, 100);
    clip->uploadCompletes("v1", "http://videos.example/v1");
    EXPECT_FALSE(screen->needShare());
    // Still one sheet in both runs. In the false run this shows that completion does not open a
    // second one for a share already served.
    ASSERT_EQ(host->shareSheets().size(), 1u);
    const auto& sheet = host->shareSheets()[0];
    EXPECT_EQ(sheet.sender.lock(), screen->shareButton());
    EXPECT_EQ(sheet.imageView.lock(), screen->videoThumbView());
    EXPECT_EQ(sheet.recording, clip);
    EXPECT_EQ(sheet.title, "Boss fight");
    // Opened at the prepare step, the sheet had no page address yet.
    EXPECT_EQ(sheet.url.has_value(), waitsForEnd);
}

INSTANTIATE_TEST_SUITE_P(ShareAfterUploadCompleted, ShareQueued, ::testing::Bool());

TEST_F(ShareBehaviour, CancelledShareAlertLeavesEverything) {
    host->shareFacilityPresent();
    auto screen = openLandscape();
    tap(screen->shareButton());
    topAlert()->pressButtonAtIndex(0);
    EXPECT_FALSE(screen->needShare());
    EXPECT_FALSE(clip->lastUpload().has_value());
}

TEST_F(ShareBehaviour, ShareSheetResultsShowTheirTips) {
    host->shareFacilityPresent();
    // A clip with a video id can be shared at once, so the tap opens the sheet directly, without
    // the alert that asks for an upload.
    clip->uploadInfo()->setVideoId("v1");
    auto screen = openLandscape();
    struct Case {
        std::int64_t state;
        std::optional<std::string> tip;
    };
    for (const Case& c : std::vector<Case>{{1, "Shared!"}, {3, "Sharing cancelled"}, {2, std::nullopt}, {0, std::nullopt}}) {
        // Tips pile up over the rounds, so each round compares with the count taken before it.
        // States 1 and 3 add one tip on this screen's view; 2 and 0 add none.
        const auto tipsBefore = host->tips().size();
        tap(screen->shareButton());
        ASSERT_TRUE(host->finishShareSheet(c.state));
        if (c.tip) {
            ASSERT_EQ(host->tips().size(), tipsBefore + 1) << c.state;
            EXPECT_EQ(host->tips().back().text, *c.tip);
            EXPECT_EQ(host->tips().back().view.lock(), screen->view());
        } else {
            EXPECT_EQ(host->tips().size(), tipsBefore) << c.state;
        }
    }
}

TEST_F(ShareBehaviour, ShareSheetAnsweringAfterTheScreenHasGoneDoesNothing) {
    host->shareFacilityPresent();
    clip->uploadInfo()->setVideoId("v1");
    // The weak pointer and the inner scope leave the test without a strong reference, so expiry
    // depends on the container, the queue and the sheet's callback alone.
    std::weak_ptr<HXCLandScapeShareViewController> weak;
    {
        auto screen = openLandscape();
        weak = screen;
        tap(screen->shareButton());
    }
    container()->hide();
    host->runPending();
    EXPECT_TRUE(weak.expired());
    // True means the host still had a sheet to answer. Its callback outlives the screen, so it
    // must neither keep the screen alive nor show a tip once it has gone.
    EXPECT_TRUE(host->finishShareSheet(1));
    EXPECT_TRUE(host->tips().empty());
}

TEST_F(ShareBehaviour, SocialComponentOpensWithTheWindowSteppedBack) {
    host->socialComponentPresent();
    host->userLoggedIn();
    auto screen = openLandscape();
    ASSERT_DOUBLE_EQ(windowLevel(), 1);

    tap(screen->avatarButton());
    // The window steps down from level 1 to 0 while the component is open, and must come back on
    // close, or the share screen would stay at the lower level.
    EXPECT_DOUBLE_EQ(windowLevel(), 0);
    ASSERT_TRUE(host->social().lastOpening().has_value());
    EXPECT_EQ(host->social().lastOpening()->pageType, 1);
    EXPECT_EQ(host->social().lastOpening()->title, "Boss fight");
    host->social().close();
    EXPECT_DOUBLE_EQ(windowLevel(), 1);

    // With the state set to uploaded, the same button opens page 2, where the avatar opened page
    // 1.
    clip->uploadInfo()->setState(UploadState::Uploaded);
    tap(screen->uploadButton());  // a finished upload opens the user's videos
    EXPECT_DOUBLE_EQ(windowLevel(), 0);
    EXPECT_EQ(host->social().lastOpening()->pageType, 2);
    host->social().close();
    EXPECT_DOUBLE_EQ(windowLevel(), 1);
}

TEST_F(ShareBehaviour, ProfileWithoutASocialComponentBringsTheWindowBack) {
    // The class name is registered, so the avatar button is built, but the object behind it is a
    // plain int and cannot open a profile. The window must end at level 1 even though no close
    // will ever arrive.
    fnd::ClassRegistry::shared().registerClass("HovrexSocial", std::make_shared<int>(0));
    auto screen = openLandscape();
    ASSERT_NE(screen->avatarButton(), nullptr);
    tap(screen->avatarButton());
    EXPECT_DOUBLE_EQ(windowLevel(), 1);
}

TEST_F(ShareBehaviour, FinishedUploadWithoutTheSocialClassReadsBackAndCloses) {
    auto screen = openLandscape();
    tap(screen->uploadButton());
    // The upload finishes without a page address; the button must still turn to Back and close the
    // container when tapped.
    clip->uploadCompletes("v1", std::nullopt);
    EXPECT_EQ(title(screen->uploadButton()), "Back");
    tap(screen->uploadButton());
    EXPECT_EQ(container()->window(), nullptr);
    EXPECT_EQ(*results, 1);
}

TEST_F(ShareBehaviour, ThumbnailTapEndsEditingFirstThenPlays) {
    auto screen = openLandscape();
    ASSERT_TRUE(screen->textView()->becomeFirstResponder());
    // While the field is being edited, the first tap only ends editing. The second one plays, and
    // the count of one shows the first was not saved up.
    tap(screen->videoThumbView());
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_FALSE(host->calls().has("Hovrex.playRecording"));
    tap(screen->videoThumbView());
    EXPECT_EQ(host->calls().commandsStartingWith("Hovrex.playRecording").size(), 1u);
}

TEST_F(ShareBehaviour, NoRecordingAnywhereLeavesTheScreenInert) {
    clip = nullptr;
    // Both sources must be empty, since the host's current recording would otherwise be used. The
    // taps below then have nothing to act on and must leave the title alone.
    host->setCurrentRecording(nullptr);
    auto screen = openLandscape();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->recording(), nullptr);
    tap(screen->uploadButton());
    tap(screen->videoThumbView());
    EXPECT_FALSE(host->calls().has("Hovrex.playRecording"));
    EXPECT_EQ(title(screen->uploadButton()), "Upload");
}

TEST_F(ShareBehaviour, TheHostsCurrentRecordingStandsInForNone) {
    auto current = host->recording();
    host->setCurrentRecording(current);
    clip = nullptr;
    auto screen = openLandscape();
    EXPECT_EQ(screen->recording(), current);
}

TEST_F(ShareBehaviour, ClosedScreensAreDestroyed) {
    host->socialComponentPresent();
    host->shareFacilityPresent();
    std::weak_ptr<HXCShareViewController> landscape, portrait;
    {
        auto a = openLandscape();
        // Tapping upload first makes the screen do real work, so a strong reference to it left
        // behind by that work would show as a weak pointer that does not expire.
        tap(a->uploadButton());
        landscape = a;
    }
    container()->hide();
    {
        auto b = openPortrait();
        tap(b->uploadButton());
        portrait = b;
    }
    container()->hide();
    // Work still queued may hold a screen, so the queue is run before the weak pointers are
    // checked.
    host->runPending();
    EXPECT_TRUE(landscape.expired());
    EXPECT_TRUE(portrait.expired());
    clip->uploadProgresses(1, 2);  // nobody left to answer
}

}  // namespace
