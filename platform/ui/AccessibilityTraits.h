#pragma once
#include <cstdint>
#include <string>

namespace ui {

// What kind of thing an accessibility element is, as a set of flags a screen reader combines
// ("Button, Selected").
using AccessibilityTraits = std::uint64_t;
inline constexpr AccessibilityTraits AccessibilityTraitNone = 0;
inline constexpr AccessibilityTraits AccessibilityTraitButton = 1u << 0;
inline constexpr AccessibilityTraits AccessibilityTraitLink = 1u << 1;
inline constexpr AccessibilityTraits AccessibilityTraitImage = 1u << 2;
inline constexpr AccessibilityTraits AccessibilityTraitSelected = 1u << 3;
inline constexpr AccessibilityTraits AccessibilityTraitStaticText = 1u << 4;
inline constexpr AccessibilityTraits AccessibilityTraitHeader = 1u << 5;
inline constexpr AccessibilityTraits AccessibilityTraitAdjustable = 1u << 6;
inline constexpr AccessibilityTraits AccessibilityTraitNotEnabled = 1u << 7;
inline constexpr AccessibilityTraits AccessibilityTraitUpdatesFrequently = 1u << 8;
inline constexpr AccessibilityTraits AccessibilityTraitTextEntry = 1u << 9;

// The set flags' names joined by ", " in the order above ("button, selected"); empty for none.
std::string accessibilityTraitsDescription(AccessibilityTraits traits);

}  // namespace ui
