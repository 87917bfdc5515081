// A device for the fuzz targets that run the whole program: it writes nothing and checks what
// the viewing library hands it against the device contract (device/device.h).
#pragma once

#include <cstdint>

struct NullDeviceShape {
    std::int16_t width = 2399;  // device units
    std::int16_t height = 1874;
    std::int16_t pen_width = 3;
    bool device_styles = false;  // dev_line_style filled: the device dashes
    bool device_widths = false;  // dev_line_width filled: the device widens
};

// The shape the next dev_open takes; the initial aspect factor stays 0.72 as in most drivers.
extern NullDeviceShape null_device_shape;

// Picks a shape from one byte of an input: the size and which optional slots are filled.
void null_device_choose(unsigned char selector);

// True once dev_close has run after dev_open.
bool null_device_closed();
