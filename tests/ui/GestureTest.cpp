/*
 * Injects synthetic touches into a view that carries one gesture recogniser and compares two logs:
 * the states the handler is called with, and the touch callbacks the view itself hears. The
 * fixture adds the view to the window at (100, 50) and creates the handler; each test then
 * attaches its own recogniser before the first touch. Touches are given in window coordinates,
 * while the handler reads positions in the view, so the two differ by that offset.
 */
#include "UiFixture.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <vector>

using namespace ui;

namespace {

// Records what the view itself hears.
struct TouchView : View {
    using View::View;
    std::vector<std::string> heard;
    void touchesBegan(const TouchSet&, const Event&) override { heard.push_back("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { heard.push_back("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { heard.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { heard.push_back("cancelled"); }
};

struct Handler {
    std::vector<GestureRecognizerState> states;
    std::vector<Point> translations, locations;
    // Reads everything inside the call, because the recogniser is back at Possible once the
    // gesture is over. Index i in the three vectors belongs to the same call.
    void pan(PanGestureRecognizer* r) {
        states.push_back(r->state());
        translations.push_back(r->translationInView(r->view()));
        locations.push_back(r->locationInView(r->view()));
    }
    void tap(TapGestureRecognizer* r) { states.push_back(r->state()); }
};

class Gestures : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        view = std::make_shared<TouchView>(Rect{100, 50, 300, 200});
        window->addSubview(view);
        handler = std::make_shared<Handler>();
    }
    std::shared_ptr<TouchView> view;
    std::shared_ptr<Handler> handler;
};

TEST_F(Gestures, PanBeginsPastTheThresholdChangesAndEnds) {
    auto pan = PanGestureRecognizer::initWithTarget(handler, &Handler::pan);
    view->addGestureRecognizer(pan);
    touches.down({150, 100});
    touches.move({155, 100});  // under 10 points: nothing yet
    EXPECT_TRUE(handler->states.empty());
    touches.move({165, 100});
    touches.move({190, 120});
    touches.up({190, 120});
    using S = GestureRecognizerState;
    EXPECT_EQ(handler->states, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    // Translation counts from the touch-down, not from where the threshold was passed: 165 - 150 =
    // 15, then 190 - 150 = 40 across and 120 - 100 = 20 down.
    EXPECT_DOUBLE_EQ(handler->translations[0].x, 15);
    EXPECT_DOUBLE_EQ(handler->translations[1].x, 40);
    EXPECT_DOUBLE_EQ(handler->translations[1].y, 20);
    EXPECT_DOUBLE_EQ(handler->locations[2].x, 90);  // in the view: 190 - 100
    EXPECT_DOUBLE_EQ(handler->locations[2].y, 70);
    // Once the pan began the view's own touch was cancelled.
    EXPECT_EQ(view->heard, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(pan->state(), S::Possible);  // ready for the next gesture
}

TEST_F(Gestures, PanThatNeverMovesFailsAndCancelledTouchesCancel) {
    auto pan = PanGestureRecognizer::initWithTarget(handler, &Handler::pan);
    view->addGestureRecognizer(pan);
    touches.tap({150, 100});
    EXPECT_TRUE(handler->states.empty());
    EXPECT_EQ(view->heard, (std::vector<std::string>{"began", "ended"}));

    touches.down({150, 100});
    // A single 50-point step is past the threshold, so the pan has begun by the time the touches
    // are cancelled.
    touches.move({200, 100});
    touches.cancel();
    using S = GestureRecognizerState;
    EXPECT_EQ(handler->states, (std::vector<S>{S::Began, S::Cancelled}));
}

TEST_F(Gestures, TapRecognisesOnlyStillShortTouches) {
    auto tap = TapGestureRecognizer::initWithTarget(handler, &Handler::tap);
    view->addGestureRecognizer(tap);
    touches.tap({150, 100});
    ASSERT_EQ(handler->states.size(), 1u);
    EXPECT_EQ(handler->states[0], GestureRecognizerState::Ended);
    // States pile up over the whole test, so the sizes checked are running totals: this 50-point
    // drag must leave the count at 1.
    touches.drag({150, 100}, {200, 100});
    EXPECT_EQ(handler->states.size(), 1u);

    tap->setNumberOfTapsRequired(2);
    touches.tap({150, 100});
    advance(0.1);
    // 0.1 seconds later and (2, 1) points away still pairs with the tap before. The pair adds one
    // state, not two, so the total goes from 1 to 2.
    touches.tap({152, 101});
    EXPECT_EQ(handler->states.size(), 2u);
    touches.tap({150, 100});
    advance(1);  // too slow for a double tap
    touches.tap({150, 100});
    EXPECT_EQ(handler->states.size(), 2u);
}

TEST_F(Gestures, TargetsAreWeakAndRecognisersLeaveWithTheirView) {
    auto tap = TapGestureRecognizer::initWithTarget(handler, &Handler::tap);
    view->addGestureRecognizer(tap);
    handler.reset();
    touches.tap({150, 100});  // no crash: the target has gone
    view->removeGestureRecognizer(tap.get());
    EXPECT_EQ(tap->view(), nullptr);
    view->addGestureRecognizer(tap);
    // The window holds the view as a subview, so dropping the test's own pointer is not enough to
    // destroy it. The recogniser is still held here and can be asked for its view afterwards.
    view.reset();
    window.reset();
    Application::sharedApplication().reset();
    EXPECT_EQ(tap->view(), nullptr);
}

}  // namespace
