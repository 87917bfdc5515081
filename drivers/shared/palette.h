// The sixteen colours of the colour drivers (SVG, terminal and every later colour device), so that
// a colour number means the same hue on each of them.
#pragma once

#include <cstdint>

inline constexpr int palette_color_count = 16;

// One colour: its name as the manual gives it, "#rrggbb" and its three channels (0 to 255).
struct PaletteColor {
    const char* name;
    const char* hex;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// Colour number `color`, limited into 0 .. palette_color_count - 1 first. The table lives for the
// program's lifetime.
const PaletteColor& palette_color(std::int16_t color);
