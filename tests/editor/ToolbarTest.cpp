/*
 * Checks a toolbar of three buttons: how it is built, how it arranges them for each interface
 * orientation, and how one of its buttons stacks an image above a title. The tests create a bar or
 * a lone button from a frame, force a layout pass and compare the resulting frames. Layout is
 * deferred, so frames read before layoutIfNeeded() or the run loop's pass still show the earlier
 * arrangement. Expected title positions are computed from the measured text height, since that
 * depends on the font.
 */
#include "ProgressBarsFixture.h"
#include "editor/HXE_VideoEditorViewToolbar.h"

namespace {

using bars::expectRect;

class ToolbarTest : public bars::BarsTest {};

TEST_F(ToolbarTest, BuildsThreeButtonsWithTheirTextsImagesAndColours) {
    auto bar = HXE_VideoEditorViewToolbar::initWithFrame({0, 0, 320, 66});
    EXPECT_EQ(bar->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.5));
    const auto& subs = bar->subviews();
    // Fatal on a wrong count, because the indexing below would read past the end.
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0], bar->videoCommentButton());
    EXPECT_EQ(subs[1], bar->audioCommentButton());
    EXPECT_EQ(subs[2], bar->okButton());

    struct Case {
        std::shared_ptr<HXE_ToolbarButtonItem> button;
        const char* title;
        bool image;
    } cases[] = {{bar->videoCommentButton(), "text:BUTTON_COMMENT_VIDEO", true},
                 {bar->audioCommentButton(), "text:BUTTON_COMMENT_AUDIO", true},
                 {bar->okButton(), "text:BUTTON_OK", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.button->titleForState(ui::ControlStateNormal), c.title);
        EXPECT_EQ(c.button->imageForState(ui::ControlStateNormal) != nullptr, c.image) << c.title;
        EXPECT_EQ(c.button->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
    }
    EXPECT_EQ(bar->videoCommentButton()->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.35));
    EXPECT_EQ(bar->okButton()->backgroundColor().argb(), 0xEE135FACu);
    EXPECT_DOUBLE_EQ(bar->okButton()->titleLabel()->font()->pointSize(), 18);
    EXPECT_DOUBLE_EQ(bar->videoCommentButton()->titleLabel()->font()->pointSize(), 10);
}

TEST_F(ToolbarTest, LaysOutAColumnInLandscapeAndARowOtherwise) {
    // Orientations 3 and 4 stack the buttons; 0, 1 and 2 put them in a row. The first two take 80
    // points each with a 1-point gap after them, so they start at 0 and 81, and OK starts at 162
    // and takes the rest: 300 - 162 = 138 in the column, 320 - 162 = 158 in the row.
    struct Case {
        ui::InterfaceOrientation orientation;
        ui::Rect bar, video, audio, ok;
    } cases[] = {
        {3, {0, 0, 66, 300}, {0, 0, 66, 80}, {0, 81, 66, 80}, {0, 162, 66, 138}},
        {4, {0, 0, 66, 300}, {0, 0, 66, 80}, {0, 81, 66, 80}, {0, 162, 66, 138}},
        {1, {0, 0, 320, 66}, {0, 0, 80, 66}, {81, 0, 80, 66}, {162, 0, 158, 66}},
        {2, {0, 0, 320, 66}, {0, 0, 80, 66}, {81, 0, 80, 66}, {162, 0, 158, 66}},
        {0, {0, 0, 320, 66}, {0, 0, 80, 66}, {81, 0, 80, 66}, {162, 0, 158, 66}},
    };
    for (const auto& c : cases) {
        // A new bar for each case, so no frame is left over from the previous orientation.
        auto bar = HXE_VideoEditorViewToolbar::initWithFrame(c.bar);
        bar->setInterfaceOrientation(c.orientation);
        bar->layoutIfNeeded();
        SCOPED_TRACE(c.orientation);
        expectRect(bar->videoCommentButton()->frame(), c.video);
        expectRect(bar->audioCommentButton()->frame(), c.audio);
        expectRect(bar->okButton()->frame(), c.ok);
    }
}

TEST_F(ToolbarTest, OrientationTakesEffectOnTheNextLayoutPass) {
    auto bar = HXE_VideoEditorViewToolbar::initWithFrame({0, 0, 66, 300});
    window->addSubview(bar);
    bar->setNeedsLayout();
    bar->layoutIfNeeded();
    // The row's last button gets what is left of the width, 66 - 162 = -96; the layout does not
    // clamp it at zero.
    expectRect(bar->okButton()->frame(), {162, 0, -96, 300});  // a row squeezed into a column
    bar->setInterfaceOrientation(3);
    // The setter stores the value and marks the bar as needing layout, but moves nothing itself:
    // the frame below is still the old one.
    EXPECT_EQ(bar->interfaceOrientation(), 3);
    expectRect(bar->okButton()->frame(), {162, 0, -96, 300});
    EXPECT_TRUE(bar->needsLayout());
    host->runPending();  // the run loop's layout pass
    expectRect(bar->okButton()->frame(), {0, 162, 66, 138});
}

TEST_F(ToolbarTest, ButtonItemCentresImageAboveTitle) {
    auto bar = HXE_VideoEditorViewToolbar::initWithFrame({0, 0, 320, 66});
    bar->setInterfaceOrientation(1);
    bar->layoutIfNeeded();
    auto button = bar->videoCommentButton();
    // The bar's pass gave the button its 80 by 66 frame; this one arranges the image and title
    // inside it.
    button->layoutIfNeeded();
    const double ht = button->titleLabel()->textRectForBounds(button->bounds(), 1).height();
    ASSERT_GT(ht, 0);
    // With a 12-point title this is image (25, 9.5) and title y 44.5.
    const double imageY = (66 - ht - 30 - 5) / 2;
    // The image is centred across the button: (80 - 30) / 2 = 25. The 5 is the gap between image
    // and title.
    expectRect(button->imageRect(), {25, imageY, 30, 30});
    expectRect(button->titleRect(), {0, imageY + 30 + 5, 80, ht});
    // The button's own layout puts its subviews there.
    expectRect(button->imageView()->frame(), button->imageRect());
    expectRect(button->titleLabel()->frame(), button->titleRect());
    EXPECT_EQ(button->titleLabel()->textAlignment(), ui::TextAlignment::Center);

    // Without an image the title sits 2.5 points below centre.
    auto ok = bar->okButton();
    ok->layoutIfNeeded();
    const double okHt = ok->titleLabel()->textRectForBounds(ok->bounds(), 1).height();
    // The gap of 5 still counts when the image height is 0: the stack starts at (66 - okHt - 5) /
    // 2 and the title 5 lower.
    EXPECT_DOUBLE_EQ(ok->titleRect().y(), (66 - okHt + 5) / 2);
    EXPECT_EQ(ok->imageRect().size, (ui::Size{0, 0}));
}

TEST_F(ToolbarTest, ButtonItemFollowsItsFrameAndPrimesTheTitleRect) {
    auto item = HXE_ToolbarButtonItem::initWithFrame({0, 0, 80, 66});
    item->setTitle("Voice", ui::ControlStateNormal);
    EXPECT_GT(item->titleRect().height(), 0);  // primed before any layout
    item->setImage(bars::plainImage({30, 30}), ui::ControlStateNormal);
    item->layoutIfNeeded();
    item->setFrame({0, 0, 66, 80});
    EXPECT_TRUE(item->needsLayout());
    item->layoutIfNeeded();
    const double ht = item->titleRect().height();
    // Recentred for the new width, (66 - 30) / 2 = 18; the 35 is the image height plus the gap.
    expectRect(item->imageRect(), {18, (80 - ht - 35) / 2, 30, 30});
}

}  // namespace
