/*
 * Checks view animations and layout passes against a clock that the tests move by hand with
 * advance. A change inside an animation reaches the model values at once, while the presentation
 * values move from the old to the new as time passes. Stop callbacks are checked for their moment,
 * their arguments and the cases where they must stay silent.
 */
#include "UiFixture.h"
#include "platform/ui/View.h"

#include <vector>

using namespace ui;

namespace {

class Animations : public UiFixture {};

TEST_F(Animations, ModelChangesAtOncePresentationFollowsTheClockDidStopAfterTheDuration) {
    auto v = View::initWithFrame({0, 0, 100, 100});
    window->addSubview(v);
    std::vector<std::string> stops;
    int context = 0;
    // The settings and changes between begin and commit belong to this one animation. The context
    // pointer is handed back as given to the stop callback.
    View::beginAnimations("show", &context);
    View::setAnimationDuration(0.4);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationDidStopSelector([&](const std::string& id, bool finished, void* ctx) {
        EXPECT_TRUE(finished);
        EXPECT_EQ(ctx, &context);
        stops.push_back(id);
    });
    v->setFrame({100, 0, 100, 100});
    v->setAlpha(0);
    View::commitAnimations();

    expectRect(v->frame(), 100, 0, 100, 100);
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->presentationFrame().x(), 0);
    advance(0.1);
    // A quarter of the 0.4 seconds has passed on a linear curve: x is 25 of 100, and alpha has
    // fallen from 1 to 0.75.
    EXPECT_DOUBLE_EQ(v->presentationFrame().x(), 25);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.75);
    advance(0.2);
    EXPECT_TRUE(stops.empty());
    // The total is now 0.399 seconds, just short of the end; the next millisecond completes it.
    advance(0.099);
    EXPECT_TRUE(stops.empty());
    advance(0.001);
    EXPECT_EQ(stops, std::vector<std::string>{"show"});
    EXPECT_EQ(v->presentationFrame().x(), 100);
    EXPECT_FALSE(v->hasRunningAnimations());
}

TEST_F(Animations, DidStopWaitsForTheDelayAndFiresEvenWithoutChanges) {
    double stoppedAt = -1;
    View::beginAnimations("offset");
    View::setAnimationDuration(0.25);
    View::setAnimationDelay(0.5);
    // The callback reads the clock itself. Although time advances by 1 in a single call, it must
    // run at its due time, 0.5 + 0.25 = 0.75.
    View::setAnimationDidStopSelector([&](const std::string&, bool, void*) { stoppedAt = fnd::RunLoop::main().now(); });
    View::commitAnimations();
    advance(1);
    EXPECT_DOUBLE_EQ(stoppedAt, 0.75);
}

TEST_F(Animations, AGoneDelegateSilencesTheDidStopAndASetOutsideABlockSnaps) {
    auto v = View::initWithFrame({0, 0, 10, 10});
    auto delegate = std::make_shared<int>(1);
    bool stopped = false;
    View::beginAnimations("hide");
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopSelector([&](const std::string&, bool, void*) { stopped = true; });
    v->setFrame({50, 0, 10, 10});
    View::commitAnimations();
    // The delegate is held weakly, so releasing it before the end is enough to suppress the
    // callback.
    delegate.reset();
    advance(0.1);
    EXPECT_GT(v->presentationFrame().x(), 0);
    v->setFrame({70, 0, 10, 10});  // not animated: the running animation gives way
    EXPECT_EQ(v->presentationFrame().x(), 70);
    advance(1);
    EXPECT_FALSE(stopped);
}

TEST_F(Animations, ARetargetStartsFromWhatIsOnScreen) {
    auto v = View::initWithFrame({0, 0, 10, 10});
    View::animateWithDuration(1, [&] { v->setAlpha(0); });
    advance(0.5);
    double mid = v->presentationAlpha();
    bool done = false;
    View::animateWithDuration(1, [&] { v->setAlpha(1); }, [&](bool) { done = true; });
    // The model alpha is already 0 at this point, so starting from it would make the view jump.
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), mid);
    advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(v->presentationAlpha(), 1);
}

TEST_F(Animations, LayoutPassRunsOnTheRunLoopAndLayoutIfNeededRunsItNow) {
    struct Counting : View {
        int passes = 0;
        void layoutSubviews() override { ++passes; }
    };
    auto v = std::make_shared<Counting>();
    window->addSubview(v);
    // Runs any pass still pending from adding the view, so that base counts from a settled state.
    fnd::RunLoop::main().runPending();
    int base = v->passes;
    // Two requests before the run loop turns are merged into one pass.
    v->setNeedsLayout();
    v->setNeedsLayout();
    EXPECT_EQ(v->passes, base);
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(v->passes, base + 1);
    v->setFrame({0, 0, 50, 50});  // a size change asks for layout
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, base + 2);
    // The forced pass used up the request, so a second call has nothing to do.
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, base + 2);
}

}  // namespace
