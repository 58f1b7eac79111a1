#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Begins once the touches have moved 10 points from where they went down, then changes with
// every move and ends when the last touch lifts (cancelled when the touches are cancelled).
class PanGestureRecognizer : public GestureRecognizer,
                             public GestureRecognizerFactory<PanGestureRecognizer> {
public:
    PanGestureRecognizer() = default;
    using GestureRecognizerFactory::initWithTarget;

    static constexpr double kHysteresis = 10;

    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n < 1 ? 1 : n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n; }

    // Movement since the gesture went down (or since the last setTranslation), in `view`'s
    // coordinate scale (its superview chain has no scaling, so it equals window points).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last move.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    int minTouches_ = 1, maxTouches_ = 1 << 30;
    Point origin_;      // window point the translation is measured from
    Point translationBase_;
    Point lastPoint_, velocity_;
    double lastTime_ = 0;
};

}  // namespace ui
