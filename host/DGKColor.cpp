/*
 * Shifts each 8-bit channel down, masks it and divides by 255, so 0x80 becomes 128/255, about
 * 0.502, for ui::Color::rgba.
 */
#include "host/DGKColor.h"

namespace {
double channel(std::uint32_t packed, int shift) { return static_cast<double>((packed >> shift) & 0xFFu) / 255.0; }
}  // namespace

ui::Color DGKColor::colorWithARGB(std::uint32_t argb) {
    return ui::Color::rgba(channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

ui::Color DGKColor::colorWithRGB(std::uint32_t rgb) {
    return ui::Color::rgba(channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), 1.0);
}
