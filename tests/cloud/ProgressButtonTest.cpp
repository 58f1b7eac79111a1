// The upload button: its build, the percentage text and the fill width.
#include <gtest/gtest.h>

#include "cloud/HXProgressButton.h"
#include "platform/ui/Font.h"

#include <string>
#include <vector>

namespace {

// Channels are fractions of 255. The last one, 0xE6, is 230 / 255 or about 0.9, so the blue is
// slightly see-through while the grey is opaque.
const ui::Color kBlue{0x25 / 255.0, 0x81 / 255.0, 0xE9 / 255.0, 0xE6 / 255.0};
const ui::Color kGrey{0x99 / 255.0, 0x99 / 255.0, 0x99 / 255.0, 1};
constexpr ui::AutoresizingMask kFlexibleSize =
    ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;

// The filled part and the percentage label, found by position in the bar.
std::shared_ptr<ui::View> track(const HXProgressButton& b) { return b.progressView()->subviews().at(0); }
// The cast gives null if the second subview is not a label, and at() throws if the bar has fewer
// than two. The build test checks both before the others rely on this order.
std::shared_ptr<ui::Label> percentLabel(const HXProgressButton& b) {
    return std::dynamic_pointer_cast<ui::Label>(b.progressView()->subviews().at(1));
}

TEST(ProgressButton, BuildsABlueRoundedButtonWithAHiddenGreyBarOverEverything) {
    auto button = HXProgressButton::initWithFrame({15, 264, 200, 44});
    // Child frames are in the button's own coordinates, so the 15, 264 origin must not appear in
    // the bar, the fill or the label.
    const ui::Rect bounds{0, 0, 200, 44};

    EXPECT_EQ(button->layer()->cornerRadius(), 4);
    // The square-cornered bar fills the button, so without clipping it would stick out past the
    // rounded corners.
    EXPECT_TRUE(button->clipsToBounds());
    EXPECT_EQ(button->backgroundColor(), kBlue);
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
    EXPECT_EQ(*button->titleLabel()->font(), *ui::Font::boldSystemFontOfSize(16));
    EXPECT_EQ(button->progress(), 0);

    // The detail line comes before the bar, so the bar covers it while an upload runs.
    const auto& subs = button->subviews();
    auto detailAt = std::find(subs.begin(), subs.end(), button->detailLabel());
    auto barAt = std::find(subs.begin(), subs.end(), button->progressView());
    ASSERT_NE(detailAt, subs.end());
    ASSERT_NE(barAt, subs.end());
    EXPECT_LT(detailAt, barAt);
    // Being last puts the bar on top of the title label as well, so the upload title does not show
    // through beside the percentage.
    EXPECT_EQ(barAt, subs.end() - 1);
    EXPECT_EQ(*button->detailLabel()->font(), *ui::Font::systemFontOfSize(12));
    EXPECT_EQ(button->detailLabel()->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(button->detailLabel()->textAlignment(), ui::TextAlignment::Center);

    const auto& bar = button->progressView();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame(), bounds);
    EXPECT_EQ(bar->backgroundColor(), kGrey);
    // This mask is what makes the bar follow a later change of the button's size, which the resize
    // test depends on.
    EXPECT_EQ(bar->autoresizingMask(), kFlexibleSize);
    ASSERT_EQ(bar->subviews().size(), 2u);

    // Before the first progress the fill covers the whole bar and there is no text.
    EXPECT_EQ(track(*button)->frame(), bounds);
    EXPECT_EQ(track(*button)->backgroundColor(), kBlue);
    ASSERT_NE(percentLabel(*button), nullptr);
    EXPECT_EQ(percentLabel(*button)->frame(), bounds);
    EXPECT_EQ(percentLabel(*button)->text(), "");
    EXPECT_EQ(*percentLabel(*button)->font(), *ui::Font::boldSystemFontOfSize(16));
    EXPECT_EQ(percentLabel(*button)->textAlignment(), ui::TextAlignment::Center);
}

TEST(ProgressButton, ProgressSetsTextAndFillWidthUnclamped) {
    struct Case {
        double progress;
        const char* text;
        double fillWidth;
    };
    // The width is progress times 200 and the text is progress times 100 rounded, so the two can
    // differ: 0.999 reads 100% but fills 199.8. For 0.125 the text rounds 12.5 to 12 while the
    // fill is exactly 25. Values outside 0..1 pass straight through, giving even a negative width.
    const std::vector<Case> cases = {
        {0, "0%", 0},         {0.5, "50%", 100},       {1, "100%", 200},
        {0.999, "100%", 199.8}, {0.004, "0%", 0.8},    {0.125, "12%", 25},  // %.0f: half to even
        {1.5, "150%", 300},   {-0.25, "-25%", -50},
    };
    // One button takes the rows in turn, so a width built up from the previous one instead of
    // computed afresh would fail.
    auto button = HXProgressButton::initWithFrame({0, 0, 200, 44});
    for (const auto& c : cases) {
        button->setProgress(c.progress);
        EXPECT_EQ(button->progress(), c.progress);
        EXPECT_EQ(percentLabel(*button)->text(), c.text) << c.progress;
        const ui::Rect fill = track(*button)->frame();
        EXPECT_DOUBLE_EQ(fill.width(), c.fillWidth) << c.progress;
        EXPECT_EQ(fill.height(), 44);
        EXPECT_EQ(fill.origin, (ui::Point{0, 0}));
    }
    EXPECT_TRUE(button->progressView()->isHidden()) << "showing the bar is the caller's business";
}

TEST(ProgressButton, FillFollowsTheBarAfterTheButtonIsResized) {
    auto button = HXProgressButton::initWithFrame({0, 0, 200, 44});
    // The resize comes first, so the fill must be taken from the bar's present width: 0.5 of 300
    // is 150, where the width at creation would give 100.
    button->setFrame({0, 0, 300, 55});
    EXPECT_EQ(button->progressView()->frame(), (ui::Rect{0, 0, 300, 55}));
    button->setProgress(0.5);
    EXPECT_EQ(track(*button)->frame(), (ui::Rect{0, 0, 150, 55}));
}

TEST(ProgressButton, DetailLineSitsUnderTheTitleInsideTheButton) {
    // 55 is the height of the portrait upload button; 40 is a tighter fit, where title and detail
    // line must still both stay inside.
    for (double height : {40.0, 55.0}) {
        auto button = HXProgressButton::initWithFrame({0, 0, 105, height});
        button->setTitle("Upload", ui::ControlStateNormal);
        button->detailLabel()->setText("(12 M)");
        // Title and detail frames are settled by layout, so reading them before this call would
        // test stale positions.
        button->layoutIfNeeded();
        const ui::Rect title = button->titleLabel()->frame();
        const ui::Rect detail = button->detailLabel()->frame();
        EXPECT_GT(detail.height(), 0) << height;
        // Half a point of overlap is allowed for rounding between the two lines.
        EXPECT_GE(detail.y(), title.maxY() - 0.5) << height;
        EXPECT_LE(detail.maxY(), height) << height;
        EXPECT_GE(title.y(), 0) << height;
        EXPECT_EQ(detail.width(), 105) << height;
    }
}

TEST(ProgressButton, AReplacedDetailLabelStaysUnderTheBar) {
    auto button = HXProgressButton::initWithFrame({0, 0, 200, 44});
    // Holding the first label keeps it alive after the button lets go of it, so its missing
    // superview can still be checked.
    auto old = button->detailLabel();
    auto label = std::make_shared<ui::Label>();
    // The new label has to go in beneath the bar. Simply appending it would put it on top, and it
    // would show over the percentage during an upload.
    button->setDetailLabel(label);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(label->superview(), button.get());
    EXPECT_EQ(button->subviews().back(), button->progressView());
    button->setDetailLabel(nullptr);
    EXPECT_EQ(label->superview(), nullptr);
    button->layoutIfNeeded();  // no detail line: nothing to place
}

}  // namespace
