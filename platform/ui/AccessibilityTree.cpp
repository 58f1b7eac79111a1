/*
 * Flattens live views into a list of elements with screen frames, then puts that list into reading
 * order. Both entry points fill a new tree through the recursive collect and sort once at the end,
 * because sorting works on the whole list, across windows. Labels, values and frames are copies
 * taken during the walk, while the actions made here go back to the view through a weak pointer.
 */
#include "platform/ui/AccessibilityTree.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

// Converts in two steps, view to window and then window to screen. Without a window, the result of
// the first step is returned as it is.
Rect onScreen(const View& view, const Rect& rect) {
    const Rect inWindow = view.convertRectToView(rect, nullptr);
    const Window* window = view.window();
    return window ? Rect(window->convertPointToWindow(inWindow.origin, nullptr), inWindow.size) : inWindow;
}

// A view that no shared_ptr owns gives an empty pointer, so its actions do nothing and activate
// returns false.
std::weak_ptr<View> weakOf(const View& view) {
    // The walk reads views; the element's actions act on the live view, if it is still there.
    return std::const_pointer_cast<View>(view.weak_from_this().lock());
}

AccessibilityElement elementOf(const View& view, const Rect& frame) {
    AccessibilityElement e{view.accessibilityLabel(), view.accessibilityValue(), view.accessibilityHint(),
                           view.accessibilityTraits(), frame, {}, {}, {}};
    std::weak_ptr<View> weak = weakOf(view);
    // Other elements keep both functions empty, so a caller must test them before calling.
    if (e.traits & AccessibilityTraitAdjustable) {
        e.increment = [weak] {
            if (auto v = weak.lock()) v->accessibilityIncrement();
        };
        e.decrement = [weak] {
            if (auto v = weak.lock()) v->accessibilityDecrement();
        };
    }
    e.activate = [weak] {
        auto v = weak.lock();
        return v && v->accessibilityActivate();
    };
    return e;
}

}  // namespace

AccessibilityTree AccessibilityTree::ofScreen() {
    auto& app = Application::sharedApplication();
    const auto windows = app.visibleWindows();  // lowest first
    // Stays 0 when there is no key window or it is not among the visible ones, so every window is
    // read.
    std::size_t from = 0;
    if (auto key = app.keyWindow()) {
        auto it = std::find(windows.begin(), windows.end(), key);
        if (it != windows.end()) from = std::size_t(it - windows.begin());
    }
    const Rect screen = Screen::mainScreen().bounds();
    AccessibilityTree tree;
    for (std::size_t i = from; i < windows.size(); ++i)
        tree.collect(*windows[i], screen.intersection(onScreen(*windows[i], windows[i]->bounds())));
    tree.sortIntoReadingOrder();
    return tree;
}

AccessibilityTree AccessibilityTree::ofView(const View& view) {
    AccessibilityTree tree;
    // Large enough that being off the screen drops nothing; views that clip still narrow it for
    // their subviews.
    const Rect everywhere{-1e9, -1e9, 2e9, 2e9};
    tree.collect(view, everywhere);
    tree.sortIntoReadingOrder();
    return tree;
}

void AccessibilityTree::collect(const View& view, const Rect& visible) {
    if (view.isHidden() || (view.presentationAlpha() < 0.01 && !view.accessibilityReadWhenFaded())) return;
    const Rect frame = onScreen(view, view.bounds());
    if (view.isAccessibilityElement()) {
        if (frame.intersects(visible)) elements_.push_back(elementOf(view, frame));
        return;
    }
    if (auto parts = view.accessibilityElements(); !parts.empty()) {
        for (auto& part : parts) {
            // Parts arrive with frames in the view's own coordinates, so they are converted before
            // the visibility test.
            part.frame = onScreen(view, part.frame);
            if (part.frame.intersects(visible)) elements_.push_back(std::move(part));
        }
        return;
    }
    // Subviews of a view that does not clip may show outside its frame, so they are tested against
    // the area inherited from above.
    const Rect inside = view.clipsToBounds() ? visible.intersection(frame) : visible;
    const auto& subviews = view.subviews();
    std::size_t first = 0;
    // Searching from the end finds the last modal subview: with five subviews and modal ones at 1
    // and 3, only 3 and 4 are walked.
    for (std::size_t i = subviews.size(); i-- > 0;) {
        if (subviews[i]->accessibilityViewIsModal() && !subviews[i]->isHidden()) {
            first = i;
            break;
        }
    }
    for (std::size_t i = first; i < subviews.size(); ++i) collect(*subviews[i], inside);
}

void AccessibilityTree::sortIntoReadingOrder() {
    std::stable_sort(elements_.begin(), elements_.end(),
                     [](const auto& a, const auto& b) { return a.frame.midY() < b.frame.midY(); });
    // Groups lines from the sorted middles. With frames spanning y 10 to 50 and 40 to 56, the
    // second middle, 48, is within 50, so it joins and the bottom becomes 56; a middle at 60 then
    // starts a new line.
    for (std::size_t start = 0; start < elements_.size();) {
        double bottom = elements_[start].frame.maxY();
        std::size_t end = start + 1;
        for (; end < elements_.size() && elements_[end].frame.midY() <= bottom; ++end)
            bottom = std::max(bottom, elements_[end].frame.maxY());
        std::stable_sort(elements_.begin() + std::ptrdiff_t(start), elements_.begin() + std::ptrdiff_t(end),
                         [](const auto& a, const auto& b) { return a.frame.x() < b.frame.x(); });
        start = end;
    }
}

const AccessibilityElement* AccessibilityTree::find(const std::string& label) const {
    for (const auto& e : elements_)
        if (e.label == label) return &e;
    return nullptr;
}

std::string AccessibilityTree::description() const {
    std::string out;
    for (const auto& e : elements_) {
        out += e.label.empty() ? "(no label)" : e.label;
        if (!e.value.empty()) out += " = " + e.value;
        if (const std::string traits = accessibilityTraitsDescription(e.traits); !traits.empty())
            out += " [" + traits + "]";
        if (!e.hint.empty()) out += " (" + e.hint + ")";
        out += "\n";
    }
    return out;
}

}  // namespace ui
