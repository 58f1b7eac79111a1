// The landscape share screen's layout: the worked phone example, the optional buttons, the
// small-screen fonts and the tablet constants.
#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Font.h"
#include "tests/cloud/ShareFixture.h"

#include <algorithm>
#include <string>

namespace {

using sharetest::ShareFixture;
using sharetest::expectRect;

using L = HXCLandScapeShareViewController;

// The arguments are the screen size, whether it is a tablet, the fitted size of the back button,
// and whether there is a share button.
TEST(LandscapeLayoutMath, PhoneWorkedExample) {
    const auto l = L::layoutFor({568, 320}, false, {80, 30}, true);
    EXPECT_DOUBLE_EQ(l.top, 12);
    EXPECT_TRUE(l.smallScreen);
    // The frame starts 5 below top, 12 + 5 = 17, and is 10 wider than the fitted 80.
    expectRect(l.back, {15, 17, 90, 30}, "back");
    // The height is what remains: 320 - (12 + 5 + 30) - 210 = 63. The width is 63 * 5 / 3 = 105,
    // centred at 568 / 2 = 284, so x is 284 - 52.5 = 231.5.
    expectRect(l.thumb, {231.5, 97, 105, 63}, "thumbnail");
    // The thumbnail ends at 97 + 63 = 160, so the field starts 4 under it.
    expectRect(l.text, {231.5, 156, 105, 70}, "text view");
    // Two buttons share the 105 with 20 between them: (105 - 20) / 2 = 42.5, and the second starts
    // at 231.5 + 42.5 + 20 = 294.
    expectRect(l.upload, {231.5, 236, 42.5, 40}, "upload");
    expectRect(l.share, {294, 236, 42.5, 40}, "share");
    expectRect(l.avatar, {508, 20, 40, 40}, "avatar");

    // With no share button, upload takes the full 105.
    const auto alone = L::layoutFor({568, 320}, false, {80, 30}, false);
    expectRect(alone.upload, {231.5, 236, 105, 40}, "upload without share");
    EXPECT_FALSE(L::layoutFor({568, 320.5}, false, {80, 30}, true).smallScreen);
    EXPECT_FALSE(L::layoutFor({1024, 768}, true, {80, 30}, true).smallScreen);
}

TEST(LandscapeLayoutMath, TabletConstants) {
    const auto l = L::layoutFor({1024, 768}, true, {120, 48}, true);
    EXPECT_DOUBLE_EQ(l.gap, 20);
    EXPECT_DOUBLE_EQ(l.ratio, 0.7);
    EXPECT_DOUBLE_EQ(l.backFontSize, 40);
    // 0.7 * 768 = 537.6; with 47 and the gap of 20 that is 604.6, and half of the 163.4 left over
    // is 81.7. 0.7 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(l.top, (768 - (20 + (0.7 * 768 + 40 + 2 + 5))) * 0.5, 1e-9);  // 81.7
    // The same rule as on the phone: 768 - 134.7 - 210 = 423.3.
    EXPECT_NEAR(l.thumb.height(), 768 - (81.7 + 5 + 48) - 210, 1e-9);
    EXPECT_DOUBLE_EQ(L::backFontSize(false), 23);
}

class LandscapeLayout : public ShareFixture {};

TEST_F(LandscapeLayout, ScreenFollowsTheLayoutForItsFittedBackButton) {
    host->shareFacilityPresent();
    host->socialComponentPresent();
    auto screen = openLandscape();
    ASSERT_NE(screen, nullptr);
    // The fitted size depends on the button's real font and text, so it is measured on the live
    // button and fed to the layout instead of the 80 x 30 above.
    const auto fitted = screen->backButton()->sizeThatFits({0, 0});
    const auto l = L::layoutFor({568, 320}, false, fitted, true);
    expectRect(screen->backButton()->frame(), l.back, "back");
    expectRect(screen->videoThumbView()->frame(), l.thumb, "thumbnail");
    expectRect(screen->textView()->frame(), l.text, "text view");
    expectRect(screen->uploadButton()->frame(), l.upload, "upload");
    expectRect(screen->shareButton()->frame(), l.share, "share");
    expectRect(screen->avatarButton()->frame(), l.avatar, "avatar");
    EXPECT_DOUBLE_EQ(screen->backButton()->titleLabel()->font()->pointSize(), 23);
}

TEST_F(LandscapeLayout, ViewsStackAndLookAsBuilt) {
    host->shareFacilityPresent();
    host->socialComponentPresent();
    auto screen = openLandscape();
    // Later subviews are drawn over earlier ones, so a higher index means nearer the front.
    const auto& subs = screen->view()->subviews();
    auto index = [&](const std::shared_ptr<ui::View>& v) {
        return std::find(subs.begin(), subs.end(), v) - subs.begin();
    };
    // The thumbnail lies over the text field's top edge.
    EXPECT_GT(index(screen->videoThumbView()), index(screen->textView()));
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::grayColor());
    EXPECT_EQ(screen->backButton()->titleForState(ui::ControlStateNormal), "Back");
    EXPECT_NE(screen->backButton()->imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_EQ(screen->textView()->text(), "Boss fight");
    EXPECT_EQ(screen->textView()->layer()->cornerRadius(), 5);
    EXPECT_EQ(screen->textView()->autoresizingMask(), ui::ViewAutoresizingFlexibleWidth);
    // Half of the 40 point side, which makes the button round.
    EXPECT_EQ(screen->avatarButton()->layer()->cornerRadius(), 20);
    auto icon = screen->avatarButton()->backgroundImageForState(ui::ControlStateNormal);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), (ui::Size{36, 36}));
    EXPECT_EQ(screen->shareButton()->titleForState(ui::ControlStateNormal), "Share");
}

TEST_F(LandscapeLayout, OptionalButtonsFollowTheirClasses) {
    // Neither facility was made present, so both optional buttons stay null and upload is as wide
    // as the field.
    auto screen = openLandscape(std::nullopt);
    EXPECT_EQ(screen->shareButton(), nullptr);
    EXPECT_EQ(screen->avatarButton(), nullptr);
    EXPECT_DOUBLE_EQ(screen->uploadButton()->frame().width(), screen->textView()->frame().width());
    EXPECT_EQ(screen->textView()->text(), "");  // no title: an empty field
}

TEST_F(LandscapeLayout, SmallScreenMeansExactly320) {
    host->shareFacilityPresent();
    struct Case {
        double shortSide;
        double shareFont, uploadFont;
    };
    // 320.5 already gets the large fonts, so the side is neither rounded nor compared with a
    // range.
    for (const Case& c : {Case{320, 10, 10}, Case{320.5, 16, 16}, Case{375, 16, 16}}) {
        auto screen = openLandscape("t", {568, c.shortSide});
        EXPECT_DOUBLE_EQ(screen->shareButton()->titleLabel()->font()->pointSize(), c.shareFont) << c.shortSide;
        EXPECT_TRUE(screen->shareButton()->titleLabel()->font()->isBold());
        EXPECT_DOUBLE_EQ(screen->uploadButton()->titleLabel()->font()->pointSize(), c.uploadFont) << c.shortSide;
        container()->hide();
    }
}

TEST_F(LandscapeLayout, TabletScreenUsesTheTabletFont) {
    // The device kind is set apart from the screen size and must be in place before opening, as
    // the font is chosen then.
    host->onPad();
    auto screen = openLandscape("t", {1024, 768});
    EXPECT_DOUBLE_EQ(screen->backButton()->titleLabel()->font()->pointSize(), 40);
    // The last argument is false because this test has no share facility.
    const auto l = L::layoutFor({1024, 768}, true, screen->backButton()->sizeThatFits({0, 0}), false);
    expectRect(screen->videoThumbView()->frame(), l.thumb, "thumbnail");
}

}  // namespace
