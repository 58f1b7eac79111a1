/*
 * Packs a colour's fractional channels into one 32-bit integer.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::uint32_t Color::argb() const {
    auto byte = [](double f) {
        // Clamping keeps an out-of-range channel from spilling into its neighbour's bits; 0.5
        // gives 128.
        return static_cast<std::uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255.0));
    };
    return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

}  // namespace ui
