/*
 * Checks where the editor screen puts its bars and the commentary view's corner, and how taps and
 * rotation change them. The parameterized tests open a ready screen in a given orientation and
 * compare frames with fixed numbers for a 320 x 568 screen or its landscape form. The remaining
 * tests send real taps or rotate the application, then advance the host's clock so that animations
 * finish before the frames or the presented alpha are read.
 */
#include "platform/ui/Application.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/support/Input.h"

#include <gtest/gtest.h>

using editortest::ScreenTest;

namespace {

// Expected frames for one orientation. The tool bar is 66 thick and sits on the far edge: in
// portrait its y is 568 - 66 = 502. In landscape its x is 502, and it starts under the 44-high top
// bar, leaving 320 - 44 = 276 of height.
struct Shape {
    const char* name;
    bool portrait;
    ui::Rect topBar, toolBar;
};
class LayoutPlacesBars : public ScreenTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(LayoutPlacesBars, AtCreationAndAfterAppearing) {
    const Shape s = GetParam();
    auto screen = openReady(30, s.portrait);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->view()->frame().size,
              s.portrait ? ui::Size(320, 568) : ui::Size(568, 320));
    EXPECT_EQ(screen->topBar()->frame(), s.topBar);
    EXPECT_EQ(screen->topBar()->autoresizingMask(), ui::ViewAutoresizingFlexibleWidth);
    EXPECT_EQ(screen->toolBar()->frame(), s.toolBar);
    // No autoresizing at creation; the tool bar gets its mask on rotation, as
    // RotationMovesTheToolBar checks.
    EXPECT_EQ(screen->toolBar()->autoresizingMask(), ui::ViewAutoresizingNone);
    EXPECT_EQ(ui::isLandscape(screen->toolBar()->interfaceOrientation()), !s.portrait);
    // The tool bar's buttons follow its orientation: a row in portrait, a column in landscape.
    screen->view()->layoutIfNeeded();
    // Read after the forced layout, so that pending layout cannot leave an old frame. OK takes the
    // far end of the bar: 162 + 158 = 320 across in portrait, 162 + 114 = 276 down in landscape.
    const ui::Rect ok = screen->toolBar()->okButton()->frame();
    EXPECT_EQ(ok, s.portrait ? ui::Rect(162, 0, 158, 66) : ui::Rect(0, 162, 66, 114));
}

INSTANTIATE_TEST_SUITE_P(Layout, LayoutPlacesBars,
                         ::testing::Values(Shape{"Portrait", true, {0, 0, 320, 44}, {0, 502, 320, 66}},
                                           Shape{"Landscape", false, {0, 0, 568, 44}, {502, 44, 66, 276}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The commentary view's corner, 90 x 90, by the control-panel rule.
struct Corner {
    // The viewFrame is forced onto the view and may disagree with the orientation; visible tells
    // whether the control panel counts as shown.
    const char* name;
    bool portrait;
    ui::Rect viewFrame;
    bool visible;
    ui::Point origin;
};
class LayoutCommentCorner : public ScreenTest, public ::testing::WithParamInterface<Corner> {};

TEST_P(LayoutCommentCorner, BesideTheToolBarOrTheEdges) {
    const Corner c = GetParam();
    auto screen = openReady(30, c.portrait);
    ASSERT_NE(screen, nullptr);
    // The frame is replaced after opening and the appearance step is run again by hand, so the
    // corner is worked out from the row's frame.
    screen->view()->setFrame(c.viewFrame);
    screen->viewDidAppear(false);
    const ui::Rect f = screen->commentViewFrame({90, 90}, c.visible);
    EXPECT_EQ(f.origin, c.origin);
    EXPECT_EQ(f.size, ui::Size(90, 90));
}

// The corner keeps a gap of 5. Portrait x is 320 - 90 - 5 = 225; y is 502 - 90 - 5 = 407 above the
// visible tool bar, or 568 - 90 - 5 = 473 when it is hidden. Landscape exchanges the two axes. In
// the last row, the 320 x 568 frame is read as 568 x 320, giving 473, 225; unswapped it would give
// 225, 473.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutCommentCorner,
    ::testing::Values(Corner{"PortraitVisible", true, {0, 0, 320, 568}, true, {225, 407}},
                      Corner{"PortraitHidden", true, {0, 0, 320, 568}, false, {225, 473}},
                      Corner{"LandscapeVisible", false, {0, 0, 568, 320}, true, {407, 225}},
                      Corner{"LandscapeHidden", false, {0, 0, 568, 320}, false, {473, 225}},
                      // Landscape while the view is still portrait-shaped: width and height swap.
                      Corner{"LandscapeTallFrame", false, {0, 0, 320, 568}, false, {473, 225}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two real taps on the video hide the bars and the play button over 0.3 s, then show them.
TEST_F(ScreenTest, TapsToggleTheControlPanel) {
    auto screen = openReady(30);
    ASSERT_NE(screen, nullptr);
    // Clear of both bars in either orientation, so the tap lands on neither.
    const ui::Point video{200, 150};
    ASSERT_TRUE(testhost::Input::tap(video));
    EXPECT_TRUE(screen->controlPanelHidden());
    // alpha() holds the final value as soon as the fade starts, while presentationAlpha() gives
    // what is on screen at that moment. Hence 0 is expected here at once, but a value between 0
    // and 1 halfway through.
    for (auto* v : {static_cast<ui::View*>(screen->topBar().get()), static_cast<ui::View*>(screen->toolBar().get()),
                    static_cast<ui::View*>(screen->playButton().get())})
        EXPECT_EQ(v->alpha(), 0);
    host->advance(0.15);
    const double mid = screen->topBar()->presentationAlpha();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    host->advance(0.15);
    EXPECT_EQ(screen->playButton()->presentationAlpha(), 0);
    EXPECT_EQ(screen->topBar()->presentationAlpha(), 0);

    host->advance(1);  // a second tap, not a double tap
    ASSERT_TRUE(testhost::Input::tap(video));
    EXPECT_FALSE(screen->controlPanelHidden());
    host->advance(0.3);
    EXPECT_EQ(screen->topBar()->presentationAlpha(), 1);
    EXPECT_EQ(screen->toolBar()->presentationAlpha(), 1);
    EXPECT_EQ(screen->playButton()->presentationAlpha(), 1);
}

TEST_F(ScreenTest, TapOnThePlayButtonDoesNotToggleThePanel) {
    auto screen = openReady(30);
    // A real tap at the button's place, so it also shows that the touch is not passed on to the
    // video's tap handling as well.
    ASSERT_TRUE(testhost::Input::tapView(*screen->playButton()));
    EXPECT_FALSE(screen->controlPanelHidden());
    EXPECT_TRUE(screen->playButton()->isSelected());
}

// Rotation moves the tool bar and gives it its autoresizing; there is no commentary view, so
// only the tool bar changes.
TEST_F(ScreenTest, RotationMovesTheToolBar) {
    auto screen = openReady(30);
    ASSERT_NE(screen, nullptr);
    auto& app = ui::Application::sharedApplication();
    // Kept to compare at the end: two rotations must neither add, remove nor reorder subviews.
    const auto before = screen->view()->subviews();
    app.rotateToInterfaceOrientation(ui::InterfaceOrientationPortrait);
    host->advance(1);
    EXPECT_EQ(screen->view()->frame().size, ui::Size(320, 568));
    EXPECT_EQ(screen->toolBar()->frame(), ui::Rect(0, 502, 320, 66));
    // With a flexible top margin and width, the bar stays at the bottom and spans the view. The
    // landscape mask below does the same for the right edge, with a flexible left margin and
    // height.
    EXPECT_EQ(screen->toolBar()->autoresizingMask(),
              ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    EXPECT_EQ(screen->toolBar()->interfaceOrientation(), ui::InterfaceOrientationPortrait);
    EXPECT_EQ(screen->topBar()->frame(), ui::Rect(0, 0, 320, 44));

    app.rotateToInterfaceOrientation(ui::InterfaceOrientationLandscapeLeft);
    host->advance(1);
    // The same frame as a screen opened in landscape gets, so rotating there and back leaves no
    // offset behind.
    EXPECT_EQ(screen->toolBar()->frame(), ui::Rect(502, 44, 66, 276));
    EXPECT_EQ(screen->toolBar()->autoresizingMask(),
              ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleHeight);
    EXPECT_EQ(screen->toolBar()->interfaceOrientation(), ui::InterfaceOrientationLandscapeLeft);
    EXPECT_EQ(screen->view()->subviews(), before);
}

}  // namespace
