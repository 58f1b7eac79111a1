// The portrait share screen: navigation items, the column layout, the duration label, the
// keyboard offsets, and where its behaviour differs from the landscape screen.
#include <gtest/gtest.h>

#include "cloud/HXCNotifications.h"
#include "host/HXEUploadInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationItem.h"
#include "tests/cloud/ShareFixture.h"
#include "tests/support/Input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sharetest::ShareFixture;
using sharetest::expectRect;

// The helper posts the bare notification with no sender and only the keyboard's end frame, so the
// offsets tested below can come from nothing but that rectangle, the status bar orientation and
// the screen's own layout.
class PortraitShare : public ShareFixture {
protected:
    void postKeyboard(const char* name, ui::Rect end) {
        fnd::NotificationCenter::defaultCenter().post(name, nullptr,
                                                      {{ui::KeyboardFrameEndUserInfoKey, end}});
    }
};

TEST_F(PortraitShare, WorkedColumnOnPhoneAndTablet) {
    // The share facility has to be there before the screen opens; without it shareButton() is null
    // and the column ends at the upload button.
    host->shareFacilityPresent();
    struct Case {
        bool pad;
        ui::Size screen;
        ui::Rect thumb, text, upload, share;
    };
    // Margins and gaps are 15 and the thumbnail is 16:9. On the phone 320 - 30 = 290 wide gives
    // 163.125 high; the text starts at 15 + 163.125 - 4 = 174.125, upload at 174.125 + 75 + 15 =
    // 264.125 and share at 264.125 + 55 + 15 = 334.125.
    const std::vector<Case> cases = {
        {false, {320, 568}, {15, 15, 290, 163.125}, {15, 174.125, 290, 75}, {15, 264.125, 290, 55},
         {15, 334.125, 290, 55}},
        // The tablet's share sheet: 540 wide, 576 below the bars.
        {true, {540, 640}, {15, 15, 510, 286.875}, {15, 297.875, 510, 75}, {15, 387.875, 510, 55},
         {15, 457.875, 510, 55}},
    };
    for (const auto& c : cases) {
        // The loop has no step back to a phone, so phone rows must stay ahead of the tablet row.
        if (c.pad) host->onPad();
        auto screen = openPortrait("t", c.screen);
        ASSERT_NE(screen, nullptr);
        expectRect(screen->videoThumbView()->frame(), c.thumb, "thumbnail");
        expectRect(screen->textView()->frame(), c.text, "text view");
        expectRect(screen->uploadButton()->frame(), c.upload, "upload");
        ASSERT_NE(screen->shareButton(), nullptr);
        expectRect(screen->shareButton()->frame(), c.share, "share");
        // The thumbnail covers the field's top 4 points.
        const auto& subs = screen->contentView()->subviews();
        // Later subviews draw over earlier ones. On the phone the thumbnail ends at 178.125 and
        // the field starts at 174.125, so the order decides which one shows in the overlap.
        EXPECT_LT(std::find(subs.begin(), subs.end(), screen->textView()),
                  std::find(subs.begin(), subs.end(), screen->videoThumbView()));
        container()->hide();
    }
}

TEST_F(PortraitShare, TabletRootTakesTheSheetSizeWhateverTheScreen) {
    host->onPad();
    // The screen is far larger than the sheet, so a root view sized from the screen's bounds would
    // come out as 768 by 1024 and fail.
    ui::Screen::mainScreen().setBounds({0, 0, 768, 1024});
    // The screen is not put in the container here: asking for view() loads it, so the size checked
    // is the one the controller gives itself.
    auto screen = HXSPortraiShareViewController::initWithTitle("t", clip);
    EXPECT_EQ(screen->view()->frame(), (ui::Rect{0, 0, 540, 576}));
    expectRect(screen->videoThumbView()->frame(), {15, 15, 510, 286.875}, "thumbnail");
}

TEST_F(PortraitShare, NavigationItemsAndBar) {
    auto screen = openPortrait();
    auto left = screen->navigationItem()->leftBarButtonItem();
    auto right = screen->navigationItem()->rightBarButtonItem();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->customView(), screen->backButton());
    EXPECT_EQ(screen->backButton()->frame().size, (ui::Size{45, 36}));
    EXPECT_EQ(screen->backButton()->titleForState(ui::ControlStateNormal), "Back");
    EXPECT_EQ(right->customView(), screen->avatarButton());
    EXPECT_EQ(screen->avatarButton()->frame().size, (ui::Size{36, 36}));
    // Half of the 36 point side, which turns the square button into a circle. Changing the
    // button's size means changing this radius with it.
    EXPECT_EQ(screen->avatarButton()->layer()->cornerRadius(), 18);
    EXPECT_TRUE(screen->avatarButton()->isHidden());  // no social class
    EXPECT_EQ(screen->shareButton(), nullptr);        // no share facility
    EXPECT_EQ(app().statusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(screen->edgesForExtendedLayout(), ui::RectEdgeNone);
    EXPECT_TRUE(screen->extendedLayoutIncludesOpaqueBars());
    auto bar = screen->navigationController()->navigationBar();
    EXPECT_EQ(bar->barStyle(), ui::BarStyle::Black);
    EXPECT_NE(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default), nullptr);

    // Back closes the whole container, not just this screen: the container leaves its window and
    // the fixture's result value reaches 1.
    tap(screen->backButton());
    EXPECT_EQ(container()->window(), nullptr);
    EXPECT_EQ(*results, 1);
}

TEST_F(PortraitShare, OldSystemsKeepTheExtendedLayout) {
    // The version is set before opening because the screen sets up its layout edges while it is
    // being built. Version 6.1 must keep the defaults, since edgesForExtendedLayout belongs to iOS
    // 7 and later.
    host->systemVersion("6.1");
    auto screen = openPortrait();
    EXPECT_EQ(screen->edgesForExtendedLayout(), ui::RectEdgeAll);
    EXPECT_FALSE(screen->extendedLayoutIncludesOpaqueBars());
}

// The untrimmed length picks the format, and the trimmed length supplies the digits. A 7200 second
// clip cut to 100..700 leaves 600 seconds, shown with an hour field as 0:10:00. Fractions are
// dropped, so 2.5..10 is 7.5 seconds and reads 00:07, and a negative length reads as zero.
TEST_F(PortraitShare, DurationFollowsTheFullDurationsHourRule) {
    struct Case {
        double duration;
        std::optional<std::pair<double, double>> trim;
        std::string text;
    };
    const std::vector<Case> cases = {
        {75, std::nullopt, "01:15"},
        {3599, std::nullopt, "59:59"},
        {3600, std::nullopt, "1:00:00"},  // not "00:00"
        {3601, std::nullopt, "1:00:01"},
        {7200, std::make_pair(100.0, 700.0), "0:10:00"},  // trimmed to 10 min, format of 2 h
        {30, std::make_pair(2.5, 10.0), "00:07"},
        {30, std::make_pair(10.0, 2.5), "00:00"},  // a reversed trim
    };
    for (const auto& c : cases) {
        // A new recording for each row keeps one row's trim from leaking into the next, which may
        // have none.
        clip = host->recording();
        clip->lasting(c.duration);
        if (c.trim) clip->trimmed(c.trim->first, c.trim->second);
        auto screen = openPortrait();
        const auto& label = screen->durationLabel();
        EXPECT_EQ(label->text(), c.text) << c.duration;
        const ui::Rect thumb = screen->videoThumbView()->frame();
        const double lh = label->sizeThatFits({0, 0}).height;
        // The label sits flush in the thumbnail's lower right corner: x is the width less 70, and
        // y plus its height of lh + 10 equals the thumbnail's height. The text's own height is
        // measured, so the check does not depend on the font's metrics.
        expectRect(label->frame(), {thumb.width() - 70, thumb.height() - lh - 10, 70, lh + 10}, c.text);
        container()->hide();
    }

    // No recording anywhere: a clip of no length.
    clip = nullptr;
    // Clearing clip is not enough, because the host's current recording stands in when the screen
    // is given none.
    host->setCurrentRecording(nullptr);
    EXPECT_EQ(openPortrait()->durationLabel()->text(), "00:00");
}

TEST_F(PortraitShare, NoTitleGivesTheDefaultTextWhichPassesTheCheck) {
    auto screen = openPortrait(std::nullopt);
    EXPECT_EQ(screen->textView()->text(), "My best game moment");
    tap(screen->uploadButton());
    ASSERT_TRUE(clip->lastUpload().has_value());
    EXPECT_EQ(clip->lastUpload()->title, "My best game moment");
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
}

TEST_F(PortraitShare, UploadTakesTheScreensTitle) {
    // Opening alone replaces the title stored with the upload; no tap on the upload button is
    // needed.
    clip->titled("Old");
    openPortrait("New");
    EXPECT_EQ(clip->uploadInfo()->title(), "New");
}

// Here a refusal leaves the button at Upload. The landscape screen sets its uploading title before
// asking and keeps it after a refusal, so the two must not be merged without care.
TEST_F(PortraitShare, UploadingTitleOnlyOnceTheHostAccepts) {
    clip->refusingUploads();
    auto screen = openPortrait();
    tap(screen->uploadButton());
    EXPECT_EQ(title(screen->uploadButton()), "Upload");
}

TEST_F(PortraitShare, SocialPresentAndNobodyLoggedInOpensTheSocialComponent) {
    host->socialComponentPresent();
    // With the social component present, an upload needs a user. The tap therefore opens page 2
    // instead of uploading, and the window drops to level 0 until the component closes, when it
    // returns to 1.
    host->nobodyLoggedIn();
    auto screen = openPortrait();
    EXPECT_FALSE(screen->avatarButton()->isHidden());
    tap(screen->uploadButton());
    EXPECT_FALSE(clip->lastUpload().has_value());
    ASSERT_TRUE(host->social().isOpen());
    EXPECT_EQ(host->social().lastOpening()->pageType, 2);
    EXPECT_DOUBLE_EQ(windowLevel(), 0);
    host->social().close();
    EXPECT_DOUBLE_EQ(windowLevel(), 1);
}

TEST_F(PortraitShare, CompletedUploadIsAnnouncedWithThePageAddress) {
    std::vector<std::string> seen;
    auto observer = std::make_shared<int>(0);
    fnd::NotificationCenter::defaultCenter().addObserver(
        observer, HXCDidCompleteUploadRecordNotification, [&](const fnd::Notification& n) {
            // A notification without an object is recorded as "none", so a missing address shows
            // up as a failed comparison and not as a null dereference.
            seen.push_back(n.object ? *n.objectAs<std::string>() : "none");
        });
    bool shown = false;
    auto screen = openPortrait();
    // No social class is present, so the finished button reads Back. With this handler set, the
    // next tap on it calls the handler.
    screen->setWillShowMyVideosHandler([&] { shown = true; });
    tap(screen->uploadButton());
    clip->uploadCompletes("v1", "http://videos.example/v1");
    EXPECT_EQ(seen, (std::vector<std::string>{"http://videos.example/v1"}));
    EXPECT_EQ(title(screen->uploadButton()), "Back");
    tap(screen->uploadButton());
    EXPECT_TRUE(shown);
}

TEST_F(PortraitShare, ConfirmedShareGoesThroughTheTitleCheck) {
    host->shareFacilityPresent();
    auto screen = openPortrait();
    // A single space is blank to the title check. Confirming the share runs the same path as the
    // upload button, so the refusal comes after needShare has been set and does not clear it.
    screen->textView()->setText(" ");
    tap(screen->shareButton());
    topAlert()->pressButtonAtIndex(1);
    // The upload button checked the title: the share stays queued, nothing is uploaded.
    auto alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Please give your video a title.");
    alert->pressButtonAtIndex(0);
    EXPECT_TRUE(screen->needShare());
    EXPECT_FALSE(clip->lastUpload().has_value());
}

TEST_F(PortraitShare, BackgroundImageBeforeAndAfterLoading) {
    auto image = sharetest::solidImage(4, 4);
    auto early = HXSPortraiShareViewController::initWithTitle("t", clip);
    // No image view exists before loading, so the controller has to hold the image and hand it
    // over when the view is built.
    early->setBackgroundImage(image);
    EXPECT_EQ(early->backgroundImageView(), nullptr);
    early->view();  // loads
    EXPECT_EQ(early->backgroundImageView()->image(), image);

    auto screen = openPortrait();
    screen->setBackgroundImage(image);
    EXPECT_EQ(screen->backgroundImageView()->image(), image);
}

TEST_F(PortraitShare, KeyboardMovesTheContentOnlyWhenItWouldCoverTheField) {
    host->onPad();
    auto screen = openPortrait("t", {540, 640});
    ASSERT_EQ(screen->view()->frame().height(), 576);
    ASSERT_EQ(screen->textView()->frame().y(), 297.875);
    const auto& content = screen->contentView();
    const ui::Rect rest = screen->view()->bounds();

    // Not editing: nothing moves.
    postKeyboard(ui::KeyboardWillShowNotification, {0, 416, 1024, 352});
    EXPECT_EQ(content->frame(), rest);

    // The content moves only while the field is being edited, so the field must be first responder
    // before the rows below mean anything.
    ASSERT_TRUE(screen->textView()->becomeFirstResponder());
    postKeyboard(ui::KeyboardWillHideNotification, {});
    EXPECT_EQ(content->frame(), rest);

    struct Case {
        ui::InterfaceOrientation orientation;
        ui::Rect keyboard;
        double y;  // the content view's y afterwards
    };
    // The field ends at 297.875 + 75 = 372.875 in a view 576 high. A keyboard 352 high leaves 576
    // - 352 = 224, so the content moves by 224 - 372.875 = -148.875. A height of 264 leaves 312
    // and gives -60.875; 100 leaves 476, below the field's end, so nothing moves. In the swapped
    // row the 352 is the rectangle's width.
    const std::vector<Case> cases = {
        {ui::InterfaceOrientationLandscapeRight, {0, 416, 1024, 352}, -148.875},  // the worked one
        {ui::InterfaceOrientationLandscapeLeft, {0, 416, 352, 1024}, -148.875},   // sides swapped
        {ui::InterfaceOrientationPortrait, {0, 760, 768, 264}, -60.875},
        {ui::InterfaceOrientationPortrait, {0, 900, 768, 100}, 0},  // field stays above it
    };
    for (const auto& c : cases) {
        app().setStatusBarOrientation(c.orientation);
        postKeyboard(ui::KeyboardWillShowNotification, c.keyboard);
        EXPECT_DOUBLE_EQ(content->frame().y(), c.y) << c.keyboard.width() << "x" << c.keyboard.height();
        EXPECT_EQ(content->frame().size, rest.size);
        // Hiding puts the content back at rest, so the next row's offset is measured from zero and
        // does not add to this one.
        postKeyboard(ui::KeyboardWillHideNotification, {});
        EXPECT_EQ(content->frame(), rest);
    }
}

TEST_F(PortraitShare, TapOutsideTheControlsEndsEditing) {
    auto screen = openPortrait();
    ASSERT_TRUE(screen->textView()->becomeFirstResponder());
    auto content = screen->contentView();
    // The point lies under the controls: in the 568 high column worked out above, the lowest one
    // ends at 389.125. A null view converts to window coordinates, which the simulated touch uses.
    const ui::Point empty = content->convertPointToView({160, 480}, nullptr);
    EXPECT_TRUE(testhost::Input::tap(empty));
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_EQ(content->frame(), screen->view()->bounds());
}

}  // namespace
