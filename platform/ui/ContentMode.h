#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

// How a view's content (an image) is placed in its bounds; the platform's values.
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Where content of `contentSize` lands inside `bounds` (may extend past bounds for aspect-fill
// and the unscaled modes). An empty content size gives bounds.
Rect contentRectForMode(ContentMode mode, Size contentSize, const Rect& bounds);

}  // namespace ui
