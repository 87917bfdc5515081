// The checks on a real driver's drawing calls of the whole-picture targets; see harness.h.
#include <cstdint>

#include "device/device.h"
#include "fuzz/harness.h"

namespace {

struct DriverCheck {
    std::int16_t (*draw_line)(dev_coord, dev_coord, dev_coord, dev_coord) = nullptr;
    void (*text)(const char*) = nullptr;
};

DriverCheck driver_check;

void check_device_point(dev_coord x, dev_coord y) {
    // Marker strokes are not clipped, and software-widened lines lie up to half the widest line
    // (25 steps) beside the clipped segment.
    const int s = 16 * device.dev_pen_width + 13 * 25 * device.dev_pen_width;
    fuzz_check(x >= -s && x < device.dev_width + s, "segment x inside the drawing area");
    fuzz_check(y >= -s && y < device.dev_height + s, "segment y inside the drawing area");
}

std::int16_t checked_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    fuzz_check(fuzz_outputs_open() > 0, "drawing only while the output is open");
    check_device_point(x1, y1);
    check_device_point(x2, y2);
    return driver_check.draw_line(x1, y1, x2, y2);
}

void checked_text(const char* s) {
    fuzz_check(fuzz_outputs_open() > 0, "text only while the output is open");
    driver_check.text(s);
}

}  // namespace

void fuzz_check_driver_calls() {
    driver_check.draw_line = device.dev_draw_line;
    driver_check.text = device.dev_text;
    device.dev_draw_line = checked_draw_line;
    device.dev_text = checked_text;
}
