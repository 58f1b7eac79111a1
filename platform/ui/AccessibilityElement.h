#pragma once
#include "platform/ui/AccessibilityTraits.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <string>

namespace ui {

// One thing a screen reader reads: a view, or a part of one that is not a view of its own (a
// timeline's handle). A snapshot taken by the walk; its actions reach the live object weakly
// and do nothing once it has gone. Main thread only.
struct AccessibilityElement {
    std::string label;  // what it is ("Trim start")
    std::string value;  // what it holds now ("00:05")
    std::string hint;   // what acting on it does
    AccessibilityTraits traits = AccessibilityTraitNone;
    Rect frame;         // in screen points
    // Adjustable elements move by one step; activate is a double tap. Each may be empty.
    std::function<void()> increment, decrement;
    std::function<bool()> activate;
};

}  // namespace ui
