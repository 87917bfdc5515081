// Houston Instruments DMP-29 / DMP-7 driver: the operations it keeps to itself, declared here so
// that the driver's tests can reach them. The common code uses only device/device.h.
#pragma once

#include <cstdint>

// Picks the character size for later text: `h` is a cell height in device units (0.005 inch),
// limited to 14 .. 224 and rounded to the nearest of the plotter's nine sizes (a tie keeps the
// smaller one). The width is not used. Writes nothing.
void dev_set_char_size(std::int16_t w, std::int16_t h);

// The plotter model chosen in dev_open: 7 (DMP-7) or 29 (DMP-29); 0 before dev_open. The model
// changes no command the driver writes.
std::int16_t dmp_plotter_model();

// Puts the driver back into its linked state: settings and pen state at their built-in values,
// the device description's size and aspect placeholders restored. An output still open is closed
// without a closing command. For the tests, which open the device more than once per process.
void dmp_reset();
