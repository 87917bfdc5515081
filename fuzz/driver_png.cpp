// The png driver, compiled here so that its state record and device description return to their
// initial values before each input. Its images stay below 2000 pixels on a side (and resolutions
// at most 250 per inch), so that an input asking for a huge one does not exhaust the fuzzer's
// memory; the dialogue then asks again as it does above the real limits. The image the dialogue
// sized is then made at most 48 pixels on a side, the picture drawn whole on it at that scale (a
// device scale), so that drawing and encoding take little time for each input.
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int fuzz_image_side = 48;

cairo_surface_t* fuzz_small_image_surface(cairo_format_t format, int width, int height) {
    const int side = std::max(width, height);
    const double scale = side > fuzz_image_side ? static_cast<double>(fuzz_image_side) / side : 1.0;
    cairo_surface_t* surface =
        cairo_image_surface_create(format, std::max(1, static_cast<int>(std::ceil(width * scale))),
                                   std::max(1, static_cast<int>(std::ceil(height * scale))));
    cairo_surface_set_device_scale(surface, scale, scale);
    return surface;
}

}  // namespace

#define ORBEL_FUZZ_IMAGE_SIDE_MAX 2000
#define cairo_image_surface_create fuzz_small_image_surface
#include "drivers/png/png.cpp"
#undef cairo_image_surface_create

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
