#pragma once
#include "platform/ui/GestureRecognizer.h"

namespace ui {

// Recognises when the required taps end within 10 points of where they went down, each within
// 0.35 s of the last; fails on more fingers or on moving away.
class TapGestureRecognizer : public GestureRecognizer,
                             public GestureRecognizerFactory<TapGestureRecognizer> {
public:
    TapGestureRecognizer() = default;
    using GestureRecognizerFactory::initWithTarget;

    static constexpr double kAllowableMovement = 10;
    static constexpr double kMaximumTapInterval = 0.35;

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    int taps_ = 1, touchesRequired_ = 1;
    int tapsSeen_ = 0;
    int maxTouches_ = 0;
    Point start_;
    double lastUp_ = 0;
};

}  // namespace ui
