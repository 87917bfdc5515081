// The png driver, compiled here so that its state record and device description return to their
// initial values before each input. Its images stay below 2000 pixels on a side (and resolutions
// at most 250 per inch), so that an input asking for a huge one does not exhaust the fuzzer's
// memory; the dialogue then asks again as it does above the real limits.
#define ORBEL_FUZZ_IMAGE_SIDE_MAX 2000
#include "drivers/png/png.cpp"

#include "fuzz/harness.h"

namespace {
const auto initial_driver_state = png;
const DeviceDescription initial_device = device;
}  // namespace

void fuzz_reset_driver() {
    // A run ended in the middle (by the exit hook) leaves its surface to release.
    cpic_finish();
    if (png.cr) cairo_destroy(png.cr);
    if (png.surface) cairo_surface_destroy(png.surface);
    png = initial_driver_state;
    device = initial_device;
}
