#pragma once
#include "platform/ui/AccessibilityElement.h"

#include <string>
#include <vector>

namespace ui {

class View;

// The accessible elements on screen in reading order, as a screen reader walks them.
//
// The walk visits a window's views depth first and skips hidden ones, those below alpha 0.01
// (unless marked read-when-faded) and those wholly off the window. A view that is an element is read as one and its subviews are
// not; a view with elements of its own (accessibilityElements) gives those; any other view is
// walked through. A view marked modal hides its earlier siblings (what lies beneath it).
// Reading order is by lines, top to bottom: taken by their vertical middles, an element whose
// middle lies above the lowest bottom of the line so far joins it, and a line reads left to right.
class AccessibilityTree {
public:
    // The key window and the visible windows above it (alerts, sheets), or every visible window
    // when none is key.
    static AccessibilityTree ofScreen();
    static AccessibilityTree ofView(const View& view);

    const std::vector<AccessibilityElement>& elements() const { return elements_; }
    // The first element with that label, or none; it lives as long as the tree.
    const AccessibilityElement* find(const std::string& label) const;
    // One line per element: `label | value | traits | hint`, empty parts left out at the end.
    std::string description() const;

private:
    void collect(const View& view, const Rect& visible);
    void sortIntoReadingOrder();
    std::vector<AccessibilityElement> elements_;
};

}  // namespace ui
