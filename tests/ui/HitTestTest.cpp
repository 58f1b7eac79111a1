/*
 * Builds a small tree of overlapping views and asks the application's event dispatcher which view
 * a window point lands on. In window coordinates back covers 0 to 200, front 50 to 150 and inner
 * 60 to 80 on both axes, so (65, 65) lies in all three. The tests change visibility, add views or
 * add a window, then ask about the same points again.
 */
#include "UiFixture.h"
#include "platform/ui/Label.h"

using namespace ui;

namespace {

class HitTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        back = View::initWithFrame({0, 0, 200, 200});
        front = View::initWithFrame({50, 50, 100, 100});
        inner = View::initWithFrame({10, 10, 20, 20});
        window->addSubview(back);
        window->addSubview(front);
        front->addSubview(inner);
    }
    View* at(double x, double y) { return Application::sharedApplication().eventDispatcher().hitTest({x, y}); }
    std::shared_ptr<View> back, front, inner;
};

TEST_F(HitTest, LaterSubviewsWinAndTheDeepestViewIsFound) {
    EXPECT_EQ(at(65, 65), inner.get());
    EXPECT_EQ(at(100, 100), front.get());
    EXPECT_EQ(at(20, 20), back.get());
    EXPECT_EQ(at(300, 300), window.get());
    EXPECT_EQ(at(600, 10), nullptr);  // off the window
}

TEST_F(HitTest, SkippedViewsTakeTheirSubviewsWithThem) {
    struct Case {
        const char* name;
        std::function<void(View&)> apply;
    } cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"transparent", [](View& v) { v.setAlpha(0.005); }},
        {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes front alone and is undone below, so the next one starts from the same
        // tree and the closing check proves that front and inner can be hit again.
        c.apply(*front);
        EXPECT_EQ(at(65, 65), back.get());  // inner goes with front
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        EXPECT_EQ(at(65, 65), inner.get());
    }
    front->setAlpha(0.01);  // at the limit: still hit
    EXPECT_EQ(at(65, 65), inner.get());
}

TEST_F(HitTest, SubviewsOutsideTheirSuperviewAreNotHitAndLabelsPassTouches) {
    // In the window this covers x 170 to 200, while front ends at 150. The point (180, 60) is
    // inside the view but outside its superview, so back gets it.
    auto outside = View::initWithFrame({120, 0, 30, 30});  // sticks out of front
    front->addSubview(outside);
    EXPECT_EQ(at(180, 60), back.get());
    // Covers 50 to 90 in the window. The point (55, 55) is in the label but short of inner, which
    // starts at 60, so front is the answer.
    auto label = Label::initWithFrame({0, 0, 40, 40});
    front->addSubview(label);
    EXPECT_EQ(at(55, 55), front.get());
}

TEST_F(HitTest, HigherWindowsTakeTouchesFirst) {
    auto top = Window::initWithFrame({0, 0, 568, 320});
    top->setWindowLevel(WindowLevelNormal + 1);
    auto shield = View::initWithFrame({0, 0, 100, 100});
    top->addSubview(shield);
    top->setUserInteractionEnabled(true);
    EXPECT_EQ(at(20, 20), back.get());  // hidden until shown
    top->makeKeyAndVisible();
    EXPECT_EQ(at(20, 20), shield.get());
    EXPECT_EQ(Application::sharedApplication().keyWindow(), top);
    top->setHidden(true);
    EXPECT_EQ(Application::sharedApplication().keyWindow(), window);
}

}  // namespace
