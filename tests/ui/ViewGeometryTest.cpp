/*
 * Checks view frames and the view tree on their own, without a window or the application,
 * borrowing only expectRect from the fixture header. A table of cases covers how a child's frame
 * follows its parent's size. The other tests cover nested resizing, converting points between
 * views, the order of subviews, and who keeps a view alive.
 */
#include "UiFixture.h"
#include "platform/ui/View.h"

using namespace ui;

namespace {

// One row of the table: a child with this frame and mask sits in a parent of size from, the parent
// is resized to size to, and the child must end up at expected.
struct ResizeCase {
    const char* name;
    AutoresizingMask mask;
    Rect frame;
    Size from, to;
    Rect expected;
};

class Autoresizing : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Autoresizing, SharesTheChangeInProportion) {
    const auto& c = GetParam();
    auto parent = View::initWithFrame({0, 0, c.from.width, c.from.height});
    auto child = View::initWithFrame(c.frame);
    child->setAutoresizingMask(c.mask);
    // The child joins while the parent still has its old size, so the resize below is the only
    // change its mask has to answer.
    parent->addSubview(child);
    parent->setFrame({0, 0, c.to.width, c.to.height});
    expectRect(child->frame(), c.expected.x(), c.expected.y(), c.expected.width(), c.expected.height());
}

constexpr auto L = ViewAutoresizingFlexibleLeftMargin, W = ViewAutoresizingFlexibleWidth,
               R = ViewAutoresizingFlexibleRightMargin, T = ViewAutoresizingFlexibleTopMargin,
               H = ViewAutoresizingFlexibleHeight, B = ViewAutoresizingFlexibleBottomMargin;

// Parts named in the mask stretch and the others keep their length. In "centred" the parent gains
// 248 across and loses 160 down, so the left margin becomes 115 + 124 = 239 and the top one 195 -
// 80 = 115. In "never_negative" a width of 50 would have to lose 80 and stops at 0. The row names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Autoresizing,
    ::testing::Values(
        ResizeCase{"none", 0, {10, 10, 100, 50}, {320, 480}, {480, 320}, {10, 10, 100, 50}},
        ResizeCase{"width", W, {10, 0, 300, 40}, {320, 480}, {480, 320}, {10, 0, 460, 40}},
        ResizeCase{"width_height", W | H, {0, 0, 320, 480}, {320, 480}, {568, 320}, {0, 0, 568, 320}},
        // 90-point button centred in 320 x 480: margins share the change equally.
        ResizeCase{"centred", L | R | T | B, {115, 195, 90, 90}, {320, 480}, {568, 320}, {239, 115, 90, 90}},
        // Left margin 100 and right 200 take a 60-point change 20 / 40.
        ResizeCase{"margins_by_length", L | R, {100, 0, 20, 10}, {320, 10}, {380, 10}, {120, 0, 20, 10}},
        // Left margin, width and right margin of 10, 20, 30 share +60 as 10, 20, 30.
        ResizeCase{"all_three", L | W | R, {10, 0, 20, 10}, {60, 10}, {120, 10}, {20, 0, 40, 10}},
        ResizeCase{"right_edge_pinned", L, {200, 5, 100, 20}, {320, 30}, {420, 30}, {300, 5, 100, 20}},
        ResizeCase{"bottom_bar", T | W, {0, 430, 320, 50}, {320, 480}, {568, 320}, {0, 270, 568, 50}},
        // Zero-length flexible parts share the change equally.
        ResizeCase{"zero_lengths", L | R, {0, 0, 100, 10}, {100, 10}, {140, 10}, {20, 0, 100, 10}},
        ResizeCase{"never_negative", W, {0, 0, 50, 10}, {100, 10}, {20, 10}, {0, 0, 0, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewGeometry, NestedResizeCascadesAndConversionsFollowFrames) {
    auto root = View::initWithFrame({0, 0, 320, 480});
    auto mid = View::initWithFrame({0, 0, 320, 480});
    mid->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    auto leaf = View::initWithFrame({10, 10, 300, 20});
    leaf->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    root->addSubview(mid);
    mid->addSubview(leaf);
    // The extra 160 points pass through mid to leaf, whose width goes from 300 to 460. Its mask
    // leaves the height alone, so that stays at 20.
    root->setFrame({0, 0, 480, 320});
    expectRect(leaf->frame(), 10, 10, 460, 20);

    mid->setFrame({5, 7, 480, 320});
    mid->setBounds({0, 3, 480, 320});  // scrolled by 3
    // Going up, each step adds the view's frame origin and takes off the superview's bounds
    // origin: x is 1 + 10 + 5 = 16, and y is 1 + 10 - 3 + 7 = 15.
    Point p = leaf->convertPointToView({1, 1}, root.get());
    EXPECT_DOUBLE_EQ(p.x, 16);
    EXPECT_DOUBLE_EQ(p.y, 15);
    Point back = root->convertPointToView(p, leaf.get());
    EXPECT_DOUBLE_EQ(back.x, 1);
    EXPECT_DOUBLE_EQ(back.y, 1);
}

TEST(ViewHierarchy, OrderingRemovalAndCycles) {
    auto root = View::initWithFrame({0, 0, 100, 100});
    auto a = View::initWithFrame({}), b = View::initWithFrame({}), c = View::initWithFrame({});
    root->addSubview(a);
    root->addSubview(c);
    // The order is now a, b, c. Moving a above c below makes it b, c, a and must not leave a
    // second entry for a.
    root->insertSubviewBelowSubview(b, c.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[1], b);
    root->insertSubviewAboveSubview(a, c.get());  // moves within the same superview
    EXPECT_EQ(root->subviews().back(), a);
    a->addSubview(root);  // would be a cycle: refused
    EXPECT_EQ(root->superview(), nullptr);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), b.get());
    // Leaves c and a, in that order, which is why index 0 further down is c.
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 2u);

    std::weak_ptr<View> weakChild = c;
    c.reset();
    root->subviews()[0]->removeFromSuperview();  // c was there; the tree held it
    EXPECT_TRUE(weakChild.expired());
}

TEST(ViewHierarchy, FrontAndBackMoveOnlyTheirOwnSubviews) {
    auto root = View::initWithFrame({0, 0, 100, 100});
    auto a = View::initWithFrame({}), b = View::initWithFrame({}), c = View::initWithFrame({});
    for (auto& v : {a, b, c}) root->addSubview(v);
    using Order = std::vector<std::shared_ptr<View>>;
    // The front is the end of the list: a, b, c becomes b, c, a, and sending c to the back then
    // gives c, b, a.
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews(), (Order{b, c, a}));
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(root->subviews(), (Order{c, b, a}));
    auto stranger = View::initWithFrame({});
    // Neither this view nor root itself is a subview of root, so both requests must leave the
    // order as it was and add nothing.
    root->bringSubviewToFront(stranger.get());
    root->sendSubviewToBack(root.get());
    EXPECT_EQ(root->subviews(), (Order{c, b, a}));
    EXPECT_EQ(a->superview(), root.get());
}

TEST(ViewHierarchy, SubviewsOutlivingTheirSuperviewForgetIt) {
    auto child = View::initWithFrame({});
    {
        // The block holds the only reference to the parent, which is destroyed at the closing
        // brace while the test still owns the child. The child must then report no superview
        // instead of a dangling pointer.
        auto parent = View::initWithFrame({});
        parent->addSubview(child);
        EXPECT_EQ(child->superview(), parent.get());
    }
    EXPECT_EQ(child->superview(), nullptr);
}

}  // namespace
