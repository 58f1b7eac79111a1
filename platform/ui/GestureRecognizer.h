#pragma once
#include "platform/ui/Geometry.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/Touch.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;

enum class GestureRecognizerState {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

// Watches the touches of its view (and the view's subviews) before the view gets them. Actions
// run when the state becomes began, changed, ended (recognised) or cancelled; targets are held
// weakly. After an end, cancel or failure the recogniser resets to possible when the touches
// have all ended.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = TargetAction<GestureRecognizer>::Action;

    GestureRecognizer();
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addTarget(std::weak_ptr<void> target, Action action);
    // A member of T taking nothing or a recogniser pointer (cast by dynamic_cast).
    template <class T, class Method>
    void addTarget(const std::shared_ptr<T>& target, Method method) {
        addTarget(std::weak_ptr<void>(target), TargetAction<GestureRecognizer>::bind(target, method));
    }
    void removeTarget(const void* target);

    GestureRecognizerState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }

    // Centroid of the touches (the last ones once they ended) in `view`'s coordinates.
    Point locationInView(const View* view) const;
    int numberOfTouches() const { return static_cast<int>(touches_.size()); }

    // --- fed by the event dispatcher ----------------------------------------------------------
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to possible, forgetting touches.
    virtual void reset();
    // True when this recogniser recognised (discrete) or began (continuous) and so takes the
    // touches from the view.
    bool hasRecognized() const { return recognizedOnce_; }

protected:
    // Changing state runs the actions for began, changed, ended and cancelled.
    void setState(GestureRecognizerState s);
    const TouchSet& trackedTouches() const { return touches_; }
    Point centroidInWindow() const;

private:
    friend class View;
    using Target = TargetAction<GestureRecognizer>::Target;
    void trackBegan(const TouchSet& touches);
    void trackEnded(const TouchSet& touches);

    std::vector<Target> targets_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    View* view_ = nullptr;  // the view's back pointer, kept by the view
    bool enabled_ = true, cancelsTouches_ = true, recognizedOnce_ = false;
    TouchSet touches_;
    Point lastCentroid_;
};

// The two initWithTarget factories of a concrete recogniser R (derive from this alongside
// GestureRecognizer).
template <class R>
struct GestureRecognizerFactory {
    template <class T, class Method>
    static std::shared_ptr<R> initWithTarget(const std::shared_ptr<T>& target, Method method) {
        auto r = std::make_shared<R>();
        r->addTarget(target, method);
        return r;
    }
    static std::shared_ptr<R> initWithTarget(std::weak_ptr<void> target, GestureRecognizer::Action action) {
        auto r = std::make_shared<R>();
        r->addTarget(std::move(target), std::move(action));
        return r;
    }
};

}  // namespace ui
