// What the SVG driver offers beyond the device contract (device/device.h): a way for its tests
// to start again from the driver's initial state. Its colours are the shared palette's
// (drivers/shared/palette.h).
#pragma once

// Closes an open output without writing to it and puts every setting of the driver (state,
// configured defaults, ask flags, device description values) back to its initial value, as
// though the program had just started. dev_config_file is left alone: the application owns it.
void svg_reset();
