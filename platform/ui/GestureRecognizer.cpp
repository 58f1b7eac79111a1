/*
 * Keeps the state that concrete gesture recognisers share: the touches being tracked, their
 * centroid, the current state and the targets to notify. The default touch handlers only do the
 * tracking; recognition happens when setState is called, which runs the actions. reset then clears
 * the state, the recognised flag and the touches without notifying the targets.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace ui {

GestureRecognizer::GestureRecognizer() = default;
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(std::weak_ptr<void> target, Action action) {
    if (!action) return;
    targets_.push_back(TargetAction<GestureRecognizer>::makeTarget(std::move(target), std::move(action)));
}

// A null target removes them all.
void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(targets_, [target](const Target& t) { return !target || t.key == target; });
}

void GestureRecognizer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (!e) {
        // A gesture under way is reported as cancelled before the reset, so targets that saw it
        // begin also see it finish.
        if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)
            setState(GestureRecognizerState::Cancelled);
        reset();
    }
}

// Touches at (10, 20) and (30, 40) give (20, 30). With none left, the last stored centroid
// answers.
Point GestureRecognizer::centroidInWindow() const {
    if (touches_.empty()) return lastCentroid_;
    Point c;
    for (auto& t : touches_) {
        c.x += t->windowLocation().x;
        c.y += t->windowLocation().y;
    }
    double n = static_cast<double>(touches_.size());
    return {c.x / n, c.y / n};
}

Point GestureRecognizer::locationInView(const View* view) const {
    Point c = centroidInWindow();
    return view ? view->convertPointFromView(c, nullptr) : c;
}

void GestureRecognizer::trackBegan(const TouchSet& touches) {
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    lastCentroid_ = centroidInWindow();
}

void GestureRecognizer::trackEnded(const TouchSet& touches) {
    // Taken before the touches are erased, so the place of the final release is still known
    // afterwards.
    lastCentroid_ = centroidInWindow();
    for (auto& t : touches) std::erase(touches_, t);
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) { trackBegan(touches); }
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) { lastCentroid_ = centroidInWindow(); }
void GestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) { trackEnded(touches); }
void GestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&) { trackEnded(touches); }

void GestureRecognizer::reset() {
    state_ = GestureRecognizerState::Possible;
    recognizedOnce_ = false;
    touches_.clear();
}

void GestureRecognizer::setState(GestureRecognizerState s) {
    state_ = s;
    // Set before the actions run. Changed, Cancelled and Failed leave the flag alone, so it lasts
    // until reset.
    if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Ended) recognizedOnce_ = true;
    if (s == GestureRecognizerState::Possible || s == GestureRecognizerState::Failed) return;
    // Actions may remove targets or the recogniser itself from its view.
    auto keep = weak_from_this().lock();
    // Iterates over a copy, since an action that adds or removes targets would invalidate a loop
    // over the live list.
    auto snapshot = targets_;
    for (auto& t : snapshot) {
        if (t.gone()) continue;
        t.action(this);
    }
    std::erase_if(targets_, [](const Target& t) { return t.gone(); });
}

}  // namespace ui
