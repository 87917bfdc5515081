// PNG picture, drawn by the shared cairo renderer (drivers/shared/cairo_picture.h) on an image
// surface and written to a file.
//
// Device unit: 1/300 inch, as on orbel-svg, so the same data give the same picture. The origin is
// the top left corner of the drawing area with y growing downward, as in the device contract and
// in cairo, so device points are only scaled: one unit is resolution / 300 pixels. The image is
// the drawing area, width × resolution by height × resolution pixels (each rounded to the nearest
// pixel, halves up), on a white background or none (transparent). dev_close writes the image
// (drivers/shared/png_encode.h) with its resolution, title and program.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/png_encode.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr double size_max = 48.0;  // inches, as on orbel-svg
// Pixels on a side at most: 20000 by 20000 is 1.6 GB of image. The fuzz build sets a smaller
// limit, to stay within the fuzzer's memory, and lowers the largest resolution with it, so that
// the size offered again (8 inches across) still fits at every resolution.
#ifdef ORBEL_FUZZ_IMAGE_SIDE_MAX
constexpr int image_side_max = ORBEL_FUZZ_IMAGE_SIDE_MAX;
constexpr int resolution_max = image_side_max / 8;
#else
constexpr int image_side_max = 20000;
constexpr int resolution_max = 1200;
#endif
constexpr int resolution_default = 150, resolution_min = 10;

// The driver's one state record: the output, the image surface the renderer draws on, and the
// setup dialogue's configured defaults with their ask flags.
struct PngState {
    std::FILE* out = nullptr;
    bool output_open = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int resolution = resolution_default;  // pixels per inch, as accepted by the dialogue

    // Configured defaults of the setup dialogue and their ask flags.
    double size[2] = {8.0, 6.25};                                  // width, height in inches
    std::string file_name[1];                                      // empty: none configured
    std::int16_t resolution_configured[1] = {resolution_default};  // pixels per inch
    std::string background_name[1];                                // empty: none configured
    std::int16_t ask_size = 1, ask_file = 0, ask_resolution = 0, ask_background = 0;
};

PngState png;

// --- helpers -----------------------------------------------------------------------------------

// Pixels on a side of `inches` at `resolution` pixels per inch: the nearest whole pixel, halves
// rounded up (6.25 inches at 150 give 938).
int inches_to_pixels(double inches, int resolution) {
    return static_cast<int>(std::floor(inches * resolution + 0.5));
}

void read_configuration() {
    cfg_param table[] = {
        {'s', cfg_real, &png.ask_size, png.size, 2},
        {'w', cfg_real, &png.ask_size, &png.size[0], 0},
        {'h', cfg_real, &png.ask_size, &png.size[1], 0},
        {'f', cfg_string, &png.ask_file, png.file_name, 1},
        {'r', cfg_integer, &png.ask_resolution, png.resolution_configured, 1},
        {'b', cfg_string, &png.ask_background, png.background_name, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or("VECTOPN.CFG");
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

// The resolution question, asked only when the configuration says "+r". A value out of range is
// told, the built-in value is offered and the question asked again; that offer is in range, so an
// ended input takes it.
int ask_resolution() {
    int r = png.resolution_configured[0];
    for (;;) {
        if (png.ask_resolution) {
            std::printf("\nEnter resolution in pixels per inch          (default %d): ", r);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) scan_int(answer, r);
        }
        if (r >= resolution_min && r <= resolution_max) return r;
        std::printf("resolution %d outside valid range %d to %d\n", r, resolution_min,
                    resolution_max);
        r = resolution_default;
        png.ask_resolution = 1;
    }
}

// The shared size question, and again while the image would be too large. The size offered
// again, 8 by 6.25 inches, fits at every resolution, so an ended input takes it.
void ask_size(double& width, double& height, int resolution) {
    width = png.size[0];
    height = png.size[1];
    for (;;) {
        ask_plot_size(width, height, png.ask_size, size_max);
        int w = inches_to_pixels(width, resolution), h = inches_to_pixels(height, resolution);
        if (w <= image_side_max && h <= image_side_max) return;
        std::printf("image of %d by %d pixels too large, at most %d pixels on a side\n", w, h,
                    image_side_max);
        width = 8.0;
        height = 6.25;
        png.ask_size = 1;
    }
}

// The image surface and its context; the renderer paints the background and scales. A picture
// without a background needs the alpha channel.
void create_surface(int width_pixels, int height_pixels, picture_background background) {
    cairo_format_t format =
        background == picture_background::none ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    png.surface = cairo_image_surface_create(format, width_pixels, height_pixels);
    png.cr = cairo_create(png.surface);
    if (cairo_status(png.cr) != CAIRO_STATUS_SUCCESS) {
        dev_fail_allocation();
    }
}

}  // namespace

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    cpic_prepare_fonts();
    read_configuration();

    std::optional<std::string> configured;
    if (!png.file_name[0].empty()) configured = png.file_name[0];
    png.out = select_output(".png", configured, png.ask_file, dev_line_ends::lf);
    png.output_open = true;

    int resolution = ask_resolution();
    png.resolution = resolution;
    double width = 0, height = 0;
    ask_size(width, height, resolution);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(height));
    set_aspect_longer_side();
    picture_background background = ask_background(png.background_name[0], png.ask_background);

    create_surface(inches_to_pixels(width, resolution), inches_to_pixels(height, resolution),
                   background);
    cpic_begin(png.cr, device.dev_width, device.dev_height,
               resolution / static_cast<double>(svg_units_per_inch), background);
}

void dev_select_color(std::int16_t color) {
    cpic_select_color(color);
}

void dev_move(dev_coord x, dev_coord y) {
    cpic_move(x, y);
}

void dev_end_picture() {
    if (!png.output_open) return;
    cpic_end_picture();
}

// A picture that cairo could not draw or encode whole (memory) is lost like one that could not be
// written, and ends the run the same way.
void dev_close() {
    if (!png.output_open) return;
    dev_end_picture();
    bool drawn = cpic_status() == CAIRO_STATUS_SUCCESS;
    cpic_finish();
    cairo_surface_flush(png.surface);
    bool written =
        drawn &&
        png_encode_surface(png.surface, {png.resolution, svg_title(), "ORBEL orbel-png"}, png.out);
    cairo_destroy(png.cr);
    cairo_surface_destroy(png.surface);
    png.cr = nullptr;
    png.surface = nullptr;
    if (!written && !std::ferror(png.out)) {
        dev_abandon_output(png.out);
        dev_fail_output();
    }
    dev_close_output(png.out);
    png.out = nullptr;
    png.output_open = false;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "PNG",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = cpic_draw_line,
    .dev_text = cpic_text,
    .dev_line_style = cpic_line_style,
    .dev_line_width = cpic_line_width,
};
