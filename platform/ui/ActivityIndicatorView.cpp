/*
 * Keeps a spinner's style, colour and running state, and works out its turn on demand from the run
 * loop's clock and the stored start time, with no timer of its own.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/foundation/RunLoop.h"

#include <cmath>

namespace ui {
namespace {
Color colorFor(ActivityIndicatorViewStyle s) {
    return s == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}
double sideFor(ActivityIndicatorViewStyle s) { return s == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{0, 0, sideFor(style), sideFor(style)}), style_(style), color_(colorFor(style)) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    // Replaces a colour given earlier through setColor.
    color_ = colorFor(s);
    Rect f = frame();
    double side = sideFor(s);
    // The centre stays put: a 20-point square at (10, 10) has its centre at (20, 20), so the large
    // style moves the origin to (1.5, 1.5).
    setFrame({f.midX() - side / 2, f.midY() - side / 2, side, side});
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    // A repeated start keeps the first start time, so the phase does not jump.
    if (animating_) return;
    animating_ = true;
    startedAt_ = fnd::RunLoop::main().now();
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

double ActivityIndicatorView::rotationPhase() const {
    if (!animating_) return 0;
    double t = fnd::RunLoop::main().now() - startedAt_;
    // Started at 10.0 and read at 12.75, t is 2.75 and the phase 0.75.
    return t - std::floor(t);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    double side = sideFor(style_);
    return {side, side};
}

}  // namespace ui
