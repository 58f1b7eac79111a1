#pragma once
#include "platform/ui/Color.h"

#include <cstdint>

// Packed-integer colours.
class DGKColor {
public:
    // 0xAARRGGBB: alpha AA/255, red RR/255, green GG/255, blue BB/255.
    static ui::Color colorWithARGB(std::uint32_t argb);
    // 0xRRGGBB, opaque; a top byte, if any, is ignored.
    static ui::Color colorWithRGB(std::uint32_t rgb);
};
