#pragma once
#include "platform/ui/TargetAction.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

using ControlState = std::uint32_t;
inline constexpr ControlState ControlStateNormal = 0;
inline constexpr ControlState ControlStateHighlighted = 1 << 0;
inline constexpr ControlState ControlStateDisabled = 1 << 1;
inline constexpr ControlState ControlStateSelected = 1 << 2;

using ControlEvents = std::uint32_t;
inline constexpr ControlEvents ControlEventTouchDown = 1 << 0;
inline constexpr ControlEvents ControlEventTouchDownRepeat = 1 << 1;
inline constexpr ControlEvents ControlEventTouchDragInside = 1 << 2;
inline constexpr ControlEvents ControlEventTouchDragOutside = 1 << 3;
inline constexpr ControlEvents ControlEventTouchDragEnter = 1 << 4;
inline constexpr ControlEvents ControlEventTouchDragExit = 1 << 5;
inline constexpr ControlEvents ControlEventTouchUpInside = 1 << 6;
inline constexpr ControlEvents ControlEventTouchUpOutside = 1 << 7;
inline constexpr ControlEvents ControlEventTouchCancel = 1 << 8;
inline constexpr ControlEvents ControlEventValueChanged = 1 << 12;
inline constexpr ControlEvents ControlEventAllTouchEvents = 0x00000FFF;
inline constexpr ControlEvents ControlEventAllEvents = 0xFFFFFFFF;

// A view that tracks a touch and sends actions to targets per control event. Targets are held
// weakly: an action whose target has gone is skipped (and dropped).
class Control : public View {
public:
    using Action = TargetAction<Control>::Action;

    explicit Control(Rect frame = {});
    ~Control() override;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    ControlState state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // `target` gates delivery and identifies the registration for removeTarget; an empty one
    // (no owner) means the action is always sent.
    void addTarget(std::weak_ptr<void> target, Action action, ControlEvents events);
    // A member of T taking nothing or a sender pointer (Control*, Button*, ...: cast by dynamic_cast).
    template <class T, class Method>
    void addTarget(const std::shared_ptr<T>& target, Method method, ControlEvents events) {
        addTarget(std::weak_ptr<void>(target), TargetAction<Control>::bind(target, method), events);
    }
    // Removes the target's actions for those events (all targets for a null target).
    void removeTarget(const void* target, ControlEvents events = ControlEventAllEvents);
    std::size_t targetCount(ControlEvents events = ControlEventAllEvents) const;

    // Calls every live action registered for any of `events`, in registration order.
    void sendActionsForControlEvents(ControlEvents events);

    // Tracking hooks (the platform's); return false to stop tracking.
    virtual bool beginTrackingWithTouch(const Touch& /*touch*/, const Event& /*event*/) { return true; }
    virtual bool continueTrackingWithTouch(const Touch& /*touch*/, const Event& /*event*/) { return true; }
    virtual void endTrackingWithTouch(const Touch* /*touch*/, const Event* /*event*/) {}
    virtual void cancelTrackingWithEvent(const Event* /*event*/) {}

    // While tracking, a touch counts as inside up to this far beyond the bounds (the platform's).
    static constexpr double kTrackingSlop = 70;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // The reader's double tap: an enabled control acts as if tapped (touch up inside).
    bool accessibilityActivate() override;

protected:
    // Called after enabled, selected or highlighted changed.
    virtual void stateDidChange() {}
    // Selected and not enabled, from the control's state.
    AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    struct Target : TargetAction<Control>::Target {
        ControlEvents events;
    };
    bool isInsideForTracking(Point p) const;
    std::vector<Target> targets_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false, touchInside_ = false;
    Touch* trackedTouch_ = nullptr;
};

}  // namespace ui
