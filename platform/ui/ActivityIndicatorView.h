#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// A spinner of twelve spokes turning once a second on the run loop's clock while animating.
// Its own size: 37 x 37 points for the large style, 20 x 20 otherwise.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    static std::shared_ptr<ActivityIndicatorView> initWithActivityIndicatorStyle(
        ActivityIndicatorViewStyle style) {
        return std::make_shared<ActivityIndicatorView>(style);
    }

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // 0..1: the turn of the spokes now (0 while stopped).
    double rotationPhase() const;

    Size sizeThatFits(Size size) const override;

protected:
    // Read (by the label its owner sets) while it spins.
    bool defaultIsAccessibilityElement() const override { return animating_; }
    AccessibilityTraits defaultAccessibilityTraits() const override { return AccessibilityTraitUpdatesFrequently; }

private:
    ActivityIndicatorViewStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double startedAt_ = 0;
};

}  // namespace ui
