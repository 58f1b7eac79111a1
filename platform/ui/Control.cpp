/*
 * Turns touches into highlight changes and control events, and delivers those events to registered
 * targets. touchesBegan stores the touch in trackedTouch_; moves and ends that do not carry it are
 * ignored, and an end or cancel clears it. The state setters report real changes through
 * stateDidChange, which subclasses override to react. Handlers run foreign code that may release
 * the control, so the touch methods hold a strong reference while they work.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {

Control::Control(Rect frame) : View(frame) {}
Control::~Control() = default;

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    // Cleared directly rather than through setHighlighted, so that disabling a highlighted control
    // calls stateDidChange once.
    if (!e) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    stateDidChange();
}

void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    stateDidChange();
}

// The flags combine: a disabled, selected control gives 2 | 4 = 6, and Normal is the absence of
// all three.
ControlState Control::state() const {
    ControlState s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::addTarget(std::weak_ptr<void> target, Action action, ControlEvents events) {
    if (!action || events == 0) return;
    targets_.push_back({TargetAction<Control>::makeTarget(std::move(target), std::move(action)), events});
}

void Control::removeTarget(const void* target, ControlEvents events) {
    // Clears only the given bits, then drops entries with none left: a target registered for 1 |
    // 64 and removed for 1 stays registered for 64.
    for (auto& t : targets_)
        if (!target || t.key == target) t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

std::size_t Control::targetCount(ControlEvents events) const {
    return static_cast<std::size_t>(std::count_if(targets_.begin(), targets_.end(), [events](auto& t) {
        return (t.events & events) != 0 && !t.gone();
    }));
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    // Actions may add or remove targets, or drop the last reference to this control.
    std::weak_ptr<View> alive = weak_from_this();
    // A control not owned by a shared_ptr has an expired weak pointer from the start; without this
    // flag the loop would stop after its first action.
    bool managed = !alive.expired();
    // Iterating a copy keeps the loop valid when an action changes targets_; a target added
    // meanwhile is first called on the next send.
    auto snapshot = targets_;
    for (auto& t : snapshot) {
        if ((t.events & events) == 0) continue;
        if (t.gone()) continue;
        t.action(this);
        // The control has been destroyed, so targets_ must not be touched any more.
        if (managed && alive.expired()) return;
    }
    std::erase_if(targets_, [](const Target& t) { return t.gone(); });
}

bool Control::isInsideForTracking(Point p) const {
    // Bounds of 100x40 at the origin grow to reach from -70 to 170 across and from -70 to 110
    // down.
    Rect b = bounds();
    Rect slop{b.x() - kTrackingSlop, b.y() - kTrackingSlop, b.width() + 2 * kTrackingSlop,
              b.height() + 2 * kTrackingSlop};
    return slop.contains(p);
}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    if (!enabled_ || tracking_ || touches.empty()) {
        if (!enabled_) View::touchesBegan(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    trackedTouch_ = touches.front().get();
    touchInside_ = true;
    // A false return only silences the later tracking hooks; trackedTouch_ stays set, so the
    // highlight and the events continue.
    tracking_ = beginTrackingWithTouch(t, event);
    setHighlighted(true);
    sendActionsForControlEvents(t.tapCount() > 1 ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                                 : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!enabled_ || !trackedTouch_) {
        if (!enabled_) View::touchesMoved(touches, event);
        return;
    }
    auto it = std::find_if(touches.begin(), touches.end(), [this](auto& t) { return t.get() == trackedTouch_; });
    if (it == touches.end()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = **it;
    bool wasInside = touchInside_;
    touchInside_ = isInsideForTracking(t.locationInView(this));
    setHighlighted(touchInside_);
    if (tracking_) tracking_ = continueTrackingWithTouch(t, event);
    ControlEvents ev = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // The crossing is added to the drag event and sent in one call, so a target registered for
    // both runs once.
    if (wasInside != touchInside_) ev |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    if (!trackedTouch_) {
        if (!enabled_) View::touchesEnded(touches, event);
        return;
    }
    auto it = std::find_if(touches.begin(), touches.end(), [this](auto& t) { return t.get() == trackedTouch_; });
    if (it == touches.end()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = **it;
    touchInside_ = isInsideForTracking(t.locationInView(this));
    // Tracking state is reset before the hook and the actions run, so they see a control that is
    // no longer tracking.
    trackedTouch_ = nullptr;
    bool wasTracking = tracking_;
    tracking_ = false;
    setHighlighted(false);
    if (wasTracking) endTrackingWithTouch(&t, &event);
    // Covers a control disabled during the touch, or by the calls just above: the touch ends
    // without an up event.
    if (!enabled_) return;
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Unlike a move or an end, a cancel is not matched against trackedTouch_, and its event is sent
// even if the control was disabled meanwhile.
void Control::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (!trackedTouch_) {
        if (!enabled_) View::touchesCancelled(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    trackedTouch_ = nullptr;
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    if (wasTracking) cancelTrackingWithEvent(&event);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

bool Control::accessibilityActivate() {
    // What a finger could not press, the reader cannot either.
    if (!enabled_) return false;
    for (const View* v = this; v; v = v->superview())
        if (!v->isUserInteractionEnabled()) return false;
    // Goes straight to the final event: no touch-down is sent and the highlight does not change.
    sendActionsForControlEvents(ControlEventTouchUpInside);
    return true;
}

AccessibilityTraits Control::defaultAccessibilityTraits() const {
    return (selected_ ? AccessibilityTraitSelected : AccessibilityTraitNone) |
           (enabled_ ? AccessibilityTraitNone : AccessibilityTraitNotEnabled);
}

}  // namespace ui
