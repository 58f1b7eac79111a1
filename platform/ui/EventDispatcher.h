#pragma once
#include "platform/ui/Geometry.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Touch.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;
class Window;

// Delivers touches at screen points: a touch goes down in the topmost visible window whose hit
// test finds a view, and from then on belongs to that view. Each change goes first to the
// gesture recognisers of the hit view and its superviews, then to the view itself unless a
// recogniser that cancels touches has recognised (the view then hears touchesCancelled). A
// one-tap recogniser of a superview does not take a tap that lands on an enabled control.
// Timestamps come from the main run loop's clock. Main thread only.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Return false when nothing took the touch (no window, or the id is already down / not down).
    bool touchDown(Point screenPoint, int id = 0);
    bool touchMove(Point screenPoint, int id = 0);
    bool touchUp(Point screenPoint, int id = 0);
    bool touchCancel(int id = 0);
    // Text typed on the keyboard, to the first responder; false when none takes text.
    bool typeText(const std::string& text);
    bool typeBackspace();
    // A key for the first responder (a text view moves its caret, selects, edits, copies and
    // pastes); false when no first responder takes it, so the caller may bind it elsewhere.
    bool keyDown(const KeyPress& key);

    // The topmost view under a screen point (what a touch there would hit), or none.
    View* hitTest(Point screenPoint) const;
    std::size_t activeTouchCount() const { return touches_.size(); }
    // Cancels every touch in flight (test isolation, window teardown).
    void cancelAll();

private:
    struct Active {
        std::shared_ptr<Touch> touch;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool cancelledToView = false;
    };
    void deliver(Active& a, TouchPhase phase, Point p);
    std::map<int, Active> touches_;
    struct LastTap {
        double time = -1;
        Point at;
        int count = 0;
    } lastTap_;
};

// The convenience front of the dispatcher for tests and scripted runs: taps and drags at screen
// points, all through the same dispatch.
class TouchInjector {
public:
    TouchInjector();
    bool down(Point p, int id = 0);
    bool move(Point p, int id = 0);
    bool up(Point p, int id = 0);
    bool cancel(int id = 0);
    // Down and up at one point.
    bool tap(Point p);
    // Down at `from`, `steps` moves along the line, up at `to`.
    bool drag(Point from, Point to, int steps = 5);
    // A tap at the centre of the view (its presentation place in the window).
    bool tapView(const View& view);

private:
    EventDispatcher& d_;
};

}  // namespace ui
