#pragma once
#include "platform/ui/Geometry.h"

#include <cstdint>

namespace ui {

// Bits with the platform's values; a view's mask says which of its margins and sizes follow a
// change of its superview's size.
using AutoresizingMask = std::uint32_t;
inline constexpr AutoresizingMask ViewAutoresizingNone = 0;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr AutoresizingMask ViewAutoresizingFlexibleBottomMargin = 1 << 5;

// The frame a subview gets when its superview's bounds size goes from oldSize to newSize. Along
// each axis the change is shared among the flexible parts (leading margin, size, trailing margin)
// in proportion to their current lengths; when every flexible part has length zero the change is
// shared equally among them. Sizes never go below zero.
Rect autoresizedFrame(const Rect& frame, AutoresizingMask mask, Size oldSize, Size newSize);

}  // namespace ui
