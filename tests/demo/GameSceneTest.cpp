// The sample game's picture follows the size its view is given, as when the phone is turned.
#include "platform/ui/View.h"
#include "programs/demo/game/GameScene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The full-width strip that lies on the bottom edge: the ground.
std::optional<ui::Rect> ground(const ui::View& root) {
    const ui::Rect b = root.bounds();
    for (const auto& v : root.subviews()) {
        const ui::Rect f = v->frame();
        if (f.x() == 0 && f.width() == b.width() && f.maxY() == b.height()) return f;
    }
    return std::nullopt;
}

TEST(GameScene, TheGroundFollowsTheViewsSize) {
    struct Case {
        double w, h;
    };
    // One scene turned to portrait and back.
    demo::GameScene scene(568, 320);
    for (const Case c : {Case{568, 320}, Case{320, 568}, Case{568, 320}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        scene.view()->setFrame({0, 0, c.w, c.h});
        scene.layout(3, 0, 0);
        const auto g = ground(*scene.view());
        ASSERT_TRUE(g);
        EXPECT_EQ(g->height(), 40);
    }
}

}  // namespace
