/*
 * Exercises the commentary menu: how it is built, how its two buttons are placed for each
 * orientation, how its panel slides, and what keeps it alive. The slide tests read the content
 * view's frame for where the panel is headed and its presentationFrame for where it is drawn, and
 * move time with host->advance. A shown menu is held both by the test and by its window, which
 * matters where its release is checked.
 */
#include "editor/HXE_VideoEditorCommentMenu.h"
#include "tests/editor/CommentViewsFixture.h"

namespace {

using commentviews::expectRect;

class CommentMenuTest : public commentviews::CommentViewsTest {
protected:
    // The frame is sized for the arrangement: two 66-point buttons side by side make 132, and a
    // button's 80 points plus the 1-point strip make 81; the column swaps the two. The orientation
    // is set afterwards because a new menu starts at 0.
    std::shared_ptr<HXE_VideoEditorCommentMenu> menuFor(ui::InterfaceOrientation orientation) {
        const bool landscape = ui::isLandscape(orientation);
        auto menu = HXE_VideoEditorCommentMenu::initWithFrame(landscape ? ui::Rect{400, 200, 132, 81}
                                                                        : ui::Rect{200, 200, 81, 132});
        menu->setInterfaceOrientation(orientation);
        return menu;
    }
};

TEST_F(CommentMenuTest, BuildsAClippedPanelOfTwoCommentaryButtons) {
    auto menu = HXE_VideoEditorCommentMenu::initWithFrame({0, 0, 81, 132});
    EXPECT_TRUE(menu->clipsToBounds());
    EXPECT_EQ(menu->interfaceOrientation(), 0);
    const auto& panel = *menu->contentView();
    ASSERT_EQ(menu->subviews().size(), 1u);
    expectRect(panel.frame(), {0, 0, 81, 132});
    EXPECT_EQ(panel.backgroundColor(), ui::Color::rgba(0, 0, 0, 0.5));
    EXPECT_EQ(panel.autoresizingMask(), ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    ASSERT_EQ(panel.subviews().size(), 2u);
    EXPECT_EQ(panel.subviews()[0], menu->audioButton());
    EXPECT_EQ(panel.subviews()[1], menu->videoButton());
    // No layout pass has run yet, so the buttons halve the height, 132 / 2 = 66, and take the full
    // 81 points of width, without the strip.
    expectRect(menu->audioButton()->frame(), {0, 0, 81, 66});
    expectRect(menu->videoButton()->frame(), {0, 66, 81, 66});
    struct Case {
        std::shared_ptr<HXE_ToolbarButtonItem> button;
        const char* title;
    } cases[] = {{menu->audioButton(), "text:BUTTON_COMMENT_AUDIO"}, {menu->videoButton(), "text:BUTTON_COMMENT_VIDEO"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.button->titleForState(ui::ControlStateNormal), c.title);
        EXPECT_NE(c.button->imageForState(ui::ControlStateNormal), nullptr) << c.title;
        EXPECT_EQ(c.button->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
        EXPECT_EQ(c.button->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.35));
        EXPECT_DOUBLE_EQ(c.button->titleLabel()->font()->pointSize(), 12);
    }
}

// At their intended sizes each button is a tool bar button, 66 x 80 or 80 x 66, with a 1-point
// strip of the panel along the top (a row) or the left (a column).
TEST_F(CommentMenuTest, ARowInLandscapeAColumnOtherwise) {
    struct Case {
        ui::InterfaceOrientation orientation;
        ui::Rect audio, video;
    } cases[] = {
        {4, {0, 1, 66, 80}, {66, 1, 66, 80}}, {3, {0, 1, 66, 80}, {66, 1, 66, 80}},
        {1, {1, 0, 80, 66}, {1, 66, 80, 66}}, {2, {1, 0, 80, 66}, {1, 66, 80, 66}},
        {0, {1, 0, 80, 66}, {1, 66, 80, 66}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto menu = menuFor(c.orientation);
        EXPECT_TRUE(menu->needsLayout());
        menu->layoutIfNeeded();
        expectRect(menu->audioButton()->frame(), c.audio);
        expectRect(menu->videoButton()->frame(), c.video);
    }
}

// The panel slides in from outside the menu (right edge in landscape, bottom edge otherwise) and
// back out the same way, after which the menu has left its superview.
TEST_F(CommentMenuTest, SlidesInAndOutInTheOrientationsTimes) {
    struct Case {
        ui::InterfaceOrientation orientation;
        double in;
        ui::Rect out;
    } cases[] = {{0, 0.35, {0, 132, 81, 132}}, {1, 0.35, {0, 132, 81, 132}}, {4, 0.25, {132, 0, 132, 81}},
                 {3, 0.25, {132, 0, 132, 81}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto menu = menuFor(c.orientation);
        const auto& panel = *menu->contentView();
        const ui::Rect home{0, 0, c.out.width(), c.out.height()};
        for (int round = 0; round < 2; ++round) {  // shown again after hiding
            menu->showInView(window);
            EXPECT_EQ(menu->superview(), window.get());
            // The model frame has its end value as soon as the slide starts; only the presentation
            // frame still shows the panel outside.
            expectRect(panel.frame(), home);
            expectRect(panel.presentationFrame(), c.out);
            // Stops 0.01 s before the end and then 0.01 s after it, which pins the duration: 0.34
            // and 0.36 for a slide of 0.35.
            host->advance(c.in - 0.01);
            EXPECT_TRUE(panel.hasRunningAnimations());
            host->advance(0.02);
            EXPECT_FALSE(panel.hasRunningAnimations());
            expectRect(panel.presentationFrame(), home);

            menu->hide();
            expectRect(panel.frame(), c.out);
            expectRect(panel.presentationFrame(), home);
            // Sliding out takes 0.35 s in all four cases, also where sliding in takes 0.25, so the
            // menu is still attached at 0.34 and gone at 0.36.
            host->advance(0.34);
            EXPECT_EQ(menu->superview(), window.get());
            host->advance(0.02);
            EXPECT_EQ(menu->superview(), nullptr);
            expectRect(panel.frame(), c.out);
        }
    }
}

TEST_F(CommentMenuTest, AShowDuringTheSlideOutKeepsTheMenu) {
    auto menu = menuFor(1);
    menu->showInView(window);
    host->advance(1);
    menu->hide();
    host->advance(0.1);
    // The slide out is 0.1 s old and its end is still due. The second that follows runs past that
    // moment, so an end that still removed the menu would show.
    menu->showInView(window);
    host->advance(1);
    EXPECT_EQ(menu->superview(), window.get());
    expectRect(menu->contentView()->presentationFrame(), {0, 0, 81, 132});
}

TEST_F(CommentMenuTest, AMenuLetGoWhileSlidingOutIsDestroyed) {
    auto menu = menuFor(4);
    menu->showInView(window);
    menu->hide();
    // The weak pointer watches the menu without keeping it. The window's reference and the test's
    // own both have to go, and a pending slide must hold none.
    std::weak_ptr<HXE_VideoEditorCommentMenu> gone = menu;
    menu->removeFromSuperview();
    menu.reset();
    EXPECT_TRUE(gone.expired());
    // Runs past the end of the slide out, when the menu no longer exists.
    host->advance(1);
}

}  // namespace
