#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

// The device screen. Bounds are in points and follow the interface orientation (a rotation
// between portrait and landscape swaps them). Settable by the host and tests.
class Screen {
public:
    static Screen& mainScreen();

    Rect bounds() const { return bounds_; }
    void setBounds(Rect b) { bounds_ = b; }
    double scale() const { return scale_; }
    void setScale(double s) { scale_ = s; }

    // Back to (0, 0, 568, 320) at scale 2 (test isolation).
    void reset();

private:
    Screen() = default;
    Rect bounds_{0, 0, 568, 320};
    double scale_ = 2;
};

}  // namespace ui
