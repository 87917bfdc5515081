// What the SVG driver offers beyond the device contract (device/device.h): its colour palette
// and a way for its tests to start again from the driver's initial state.
#pragma once

#include <cstdint>

// Number of colours, and the stroke and text colour ("#rrggbb") of colour number `color`,
// limited into 0 .. svg_color_count - 1 first.
inline constexpr int svg_color_count = 16;  // the shared palette's (drivers/shared/palette.h)
const char* svg_color(std::int16_t color);

// Closes an open output without writing to it and puts every setting of the driver (state,
// configured defaults, ask flags, device description values) back to its initial value, as
// though the program had just started. dev_config_file is left alone: the application owns it.
void svg_reset();
