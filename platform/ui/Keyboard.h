#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

// Notification names and user-info keys of the on-screen keyboard. The frames are ui::Rect in
// screen coordinates, the duration a double, the curve an int.
inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

inline constexpr double kKeyboardAnimationDuration = 0.25;

// The keyboard's frame on screen when shown: full width at the bottom of the main screen, 216
// points high in portrait and 162 in landscape (told by the screen's shape); when hidden, the
// same rectangle just below the screen.
Rect keyboardFrame(bool shown);

}  // namespace ui
