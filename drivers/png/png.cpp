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
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/png_encode.h"
#include "drivers/shared/cairo_picture.h"
#include "drivers/shared/page_setup.h"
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
constexpr PageRaster raster = {resolution_min, resolution_max, resolution_default, image_side_max};
// Memory that drawing an image needs beside it, at most: the glyphs of the labels, the paths.
constexpr std::size_t drawing_room = std::size_t{32} << 20;

// The driver's one state record: the output, the image surface the renderer draws on, and the
// setup dialogue's configured defaults.
struct PngState {
    std::FILE* out = nullptr;
    bool output_open = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int resolution = resolution_default;  // pixels per inch, as accepted by the dialogue
    PageSetup page;
};

PngState png;

// --- helpers -----------------------------------------------------------------------------------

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
    // Room beside the image for what drawing it needs from libraries that end the program when
    // an allocation fails (GLib, Pango, fontconfig): had now, or the run ends here.
    void* room = std::malloc(drawing_room);
    if (!room) dev_fail_allocation();
    std::free(room);
}

}  // namespace

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    // Threads (Pango's) take their memory from the one heap too: an arena of their own would
    // reserve 64 MB of address space each, which a limited run needs for the image.
    mallopt(M_ARENA_MAX, 1);
    // Room for the font map (its thread's stack, the font configuration): had now, or the run
    // ends here rather than in GLib or fontconfig, which do not check.
    void* room = std::malloc(drawing_room);
    if (!room) dev_fail_allocation();
    std::free(room);
    cpic_prepare_fonts();
    page_read_configuration(png.page, "VECTOPN.CFG", &raster);
    png.out = page_open_output(png.page, ".png");
    png.output_open = true;
    PageAnswers answers = page_ask(png.page, size_max, &raster);
    png.resolution = answers.resolution;

    // The fonts are chosen before the image takes its memory.
    cpic_load_fonts(png.resolution / static_cast<double>(svg_units_per_inch));
    create_surface(page_inches_to_pixels(answers.width, png.resolution),
                   page_inches_to_pixels(answers.height, png.resolution), answers.background);
    cpic_begin(png.cr, device.dev_width, device.dev_height,
               png.resolution / static_cast<double>(svg_units_per_inch), answers.background);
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
