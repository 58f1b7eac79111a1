#pragma once
#include <cstdint>

namespace ui {

// The keys of a desktop keyboard that move, edit and confirm, as the front ends hand them to
// the event dispatcher. Typed characters come as text, not as keys.
enum class Key { Left, Right, Up, Down, Home, End, Backspace, Delete, Return, Escape, Space, Tab, Other };

// Modifier flags held with a key.
enum KeyModifier : std::uint32_t {
    KeyModifierNone = 0,
    KeyModifierShift = 1u << 0,
    KeyModifierControl = 1u << 1,
    KeyModifierAlt = 1u << 2,
};

struct KeyPress {
    Key key = Key::Other;
    std::uint32_t modifiers = KeyModifierNone;
    // The letter for Control shortcuts (lower case 'a'..'z'), 0 otherwise.
    char letter = 0;

    bool shift() const { return (modifiers & KeyModifierShift) != 0; }
    bool control() const { return (modifiers & KeyModifierControl) != 0; }
};

}  // namespace ui
