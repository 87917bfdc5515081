// The null device of the whole-program fuzz targets; see null_device.h.
#include "fuzz/null_device.h"

#include "device/device.h"
#include "fuzz/harness.h"

// Takes the place of an output device: no call draws, and fuzz_check aborts when one arrives out
// of order or with a value out of range. null_device_choose sets the shape, dev_open copies it
// into the shared device record, and the drawing calls are checked against that record and the
// open and closed flags until dev_close. Only fuzz_reset_driver clears those flags, so it must run
// between two runs.
NullDeviceShape null_device_shape;

namespace {

struct NullDeviceState {
    bool open = false;
    bool closed = false;
};

NullDeviceState null_device;

// Marker strokes are not clipped, and software-widened lines lie up to half the widest line
// (25 steps) beside the clipped segment: nothing sane lies further out than this.
int outside_allowance() {
    // With pen width 3 this is 48 + 975 = 1023 units, with pen width 1 it is 341.
    return 16 * null_device_shape.pen_width + 13 * 25 * null_device_shape.pen_width;
}

void check_point(dev_coord x, dev_coord y) {
    const int slack = outside_allowance();
    fuzz_check(x >= -slack && x < device.dev_width + slack, "segment x inside the drawing area");
    fuzz_check(y >= -slack && y < device.dev_height + slack, "segment y inside the drawing area");
}

std::int16_t null_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    fuzz_check(null_device.open && !null_device.closed, "drawing only while the device is open");
    check_point(x1, y1);
    check_point(x2, y2);
    return x2;
}

void null_text(const char* s) {
    fuzz_check(null_device.open && !null_device.closed, "text only while the device is open");
    // An empty string never enters the loop, so it stays blank and fails the check like one of
    // spaces.
    bool blank = true;
    for (const char* c = s; *c != '\0'; ++c) {
        if (*c != ' ' && *c != '\t') blank = false;
    }
    fuzz_check(!blank, "text is never empty or all blank");
}

void null_line_style(std::int16_t style) {
    fuzz_check(style >= 0 && style <= 9, "line style within 0..9");
}

void null_line_width(std::int16_t width) {
    fuzz_check(width >= 0 && width <= 25, "line width within 0..25");
}

}  // namespace

// Selector 13 (binary 01101) gives 1599 by 1249, pen width 1, device styles and no device widths;
// the top three bits have no effect.
void null_device_choose(unsigned char selector) {
    static const std::int16_t sizes[4][2] = {{2399, 1874}, {1599, 1249}, {1874, 2399}, {6, 4000}};
    null_device_shape.width = sizes[selector & 3][0];
    null_device_shape.height = sizes[selector & 3][1];
    null_device_shape.pen_width = (selector & 4) ? 1 : 3;
    null_device_shape.device_styles = (selector & 8) != 0;
    null_device_shape.device_widths = (selector & 16) != 0;
}

void dev_open(std::int16_t) {
    // The open flag stays set after dev_close, so reopening within a run fails too.
    fuzz_check(!null_device.open, "dev_open runs once");
    null_device.open = true;
    const NullDeviceShape& s = null_device_shape;
    device.dev_width = s.width;
    device.dev_height = s.height;
    device.dev_pen_width = s.pen_width;
    // The longer side gets factor 1 and the other the ratio below it: 2399 by 1874 gives y about
    // 0.78. Without the cast the integer division would give 0.
    if (s.width >= s.height) {
        device.dev_aspect_x = 1.0;
        device.dev_aspect_y = static_cast<double>(s.height) / s.width;
    } else {
        device.dev_aspect_x = static_cast<double>(s.width) / s.height;
        device.dev_aspect_y = 1.0;
    }
    device.dev_line_style = s.device_styles ? null_line_style : nullptr;
    device.dev_line_width = s.device_widths ? null_line_width : nullptr;
}

bool null_device_closed() {
    return null_device.open && null_device.closed;
}

void dev_close() {
    fuzz_check(null_device.open && !null_device.closed, "dev_close runs once, after dev_open");
    null_device.closed = true;
}

void dev_end_picture() {}

void dev_select_color(std::int16_t) {}

void dev_move(dev_coord, dev_coord) {
    fuzz_check(null_device.open && !null_device.closed, "moves only while the device is open");
}

DeviceDescription device = {
    "null device",  "0.0",     {},      1,       100, 100, 1.0, 0.72, 3,
    null_draw_line, null_text, nullptr, nullptr,
};

namespace {
// Must stay below the definition of device, as initialisation follows the order within the file.
const DeviceDescription initial_device = device;
}  // namespace

// Leaves null_device_shape alone, so a shape chosen before the reset still holds at the next
// dev_open.
void fuzz_reset_driver() {
    null_device = NullDeviceState{};
    device = initial_device;
}
