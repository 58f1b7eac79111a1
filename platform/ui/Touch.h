#pragma once
#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// One finger, from down to up. Locations are kept in window coordinates and converted on request.
// The touch keeps its hit view alive until it ends.
class Touch {
public:
    int identifier() const { return id_; }
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    View* view() const { return view_.get(); }
    Window* window() const { return window_; }
    // In `view`'s coordinates; window coordinates for none.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point windowLocation() const { return location_; }

private:
    friend class EventDispatcher;
    int id_ = 0;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::shared_ptr<View> view_;
    Window* window_ = nullptr;
    std::shared_ptr<View> windowHold_;  // keeps window_ valid while the touch lives
    Point location_, previous_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// The touches of one delivery: those that changed, and all that are down.
class Event {
public:
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return all_; }

private:
    friend class EventDispatcher;
    double timestamp_ = 0;
    TouchSet all_;
};

}  // namespace ui
