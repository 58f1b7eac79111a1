/*
 * Maps stored window points into a view; the nullptr source stands for window coordinates.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    // The earlier point is converted with the view's current geometry.
    return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

}  // namespace ui
