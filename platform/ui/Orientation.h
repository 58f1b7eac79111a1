/*
 * Defines the integer orientation values and the status bar enums shared by the interface code,
 * with a test that sorts orientations into landscape or not.
 */
#pragma once
#include <cstdint>

namespace ui {

// The platform's interface orientation integers.
using InterfaceOrientation = std::int64_t;
inline constexpr InterfaceOrientation InterfaceOrientationUnknown = 0;
inline constexpr InterfaceOrientation InterfaceOrientationPortrait = 1;
inline constexpr InterfaceOrientation InterfaceOrientationPortraitUpsideDown = 2;
inline constexpr InterfaceOrientation InterfaceOrientationLandscapeRight = 3;
inline constexpr InterfaceOrientation InterfaceOrientationLandscapeLeft = 4;

// Unknown, and any integer other than 3 or 4, counts as not landscape.
inline constexpr bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientationLandscapeRight || o == InterfaceOrientationLandscapeLeft;
}

enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };

}  // namespace ui
