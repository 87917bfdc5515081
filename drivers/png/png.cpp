// PNG picture, drawn with cairo on an image surface and written to a file.
//
// Device unit: 1/300 inch, as on orbel-svg, so the same data give the same picture. The origin is
// the top left corner of the drawing area with y growing downward, as in the device contract and
// in cairo, so device points are only scaled: one unit is resolution / 300 pixels. The image is
// the drawing area, width × resolution by height × resolution pixels (each rounded to the nearest
// pixel, halves up), on a white background.
//
// Connected segments drawn with the same colour, width and dash pattern form one cairo path,
// stroked when an attribute changes, the pen has to move, a label is drawn or the picture ends
// (and every path_segments_max segments, so a path stays short). dev_close writes the image.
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
#include "drivers/shared/label_text.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr double size_max = 48.0;  // inches, as on orbel-svg
constexpr int resolution_default = 150, resolution_min = 10, resolution_max = 1200;
// Pixels on a side at most: 20000 by 20000 is 1.6 GB of image.
constexpr int image_side_max = 20000;
constexpr int pen_unknown = -2000;  // pen position after text: no segment starts there
constexpr int path_segments_max = 1000;
// The PostScript build's label font is 181/1000 inch high: 54.3 device units.
constexpr double font_size = 54.3;

// The driver's one state record. Positions are in device units, y down.
struct PngState {
    std::FILE* out = nullptr;
    bool output_open = false;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool path_open = false;
    int path_segments = 0;  // segments in the open path
    int pen_x = 0, pen_y = 0;
    bool pen_known = false;  // false before the first segment or move and after text

    // Attributes in force; a path is stroked with them.
    int color = 0;
    int line_style = 0;          // 0 solid, else 1..9
    int line_width = 3;          // device units
    std::vector<double> dashes;  // device units; empty when solid

    // Configured defaults of the setup dialogue and their ask flags.
    double size[2] = {8.0, 6.25};                       // width, height in inches
    std::string file_name[1];                           // empty: none configured
    std::int16_t resolution[1] = {resolution_default};  // pixels per inch
    std::int16_t ask_size = 1, ask_file = 0, ask_resolution = 0;
};

PngState png;

// --- helpers -----------------------------------------------------------------------------------

// Pixels on a side of `inches` at `resolution` pixels per inch: the nearest whole pixel, halves
// rounded up (6.25 inches at 150 give 938).
int inches_to_pixels(double inches, int resolution) {
    return static_cast<int>(std::floor(inches * resolution + 0.5));
}

// The label as UTF-8 for cairo: control characters, which no font draws, become blanks.
std::string label_utf8(const char* s) {
    std::string text;
    for (char32_t c : label_code_points(s))
        append_utf8(text, c < 0x20 || (c >= 0x7f && c < 0xa0) ? U' ' : c);
    return text;
}

void set_source_color(int color) {
    const PaletteColor& c = palette_color(static_cast<std::int16_t>(color));
    cairo_set_source_rgb(png.cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void end_path() {
    if (!png.path_open) return;
    set_source_color(png.color);
    cairo_set_line_width(png.cr, png.line_width);
    cairo_set_dash(png.cr, png.dashes.data(), static_cast<int>(png.dashes.size()), 0.0);
    cairo_stroke(png.cr);
    png.path_open = false;
    png.path_segments = 0;
}

void read_configuration() {
    cfg_param table[] = {
        {'s', cfg_real, &png.ask_size, png.size, 2},
        {'w', cfg_real, &png.ask_size, &png.size[0], 0},
        {'h', cfg_real, &png.ask_size, &png.size[1], 0},
        {'f', cfg_string, &png.ask_file, png.file_name, 1},
        {'r', cfg_integer, &png.ask_resolution, png.resolution, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or("VECTOPN.CFG");
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

// The resolution question, asked only when the configuration says "+r". A value out of range is
// told, the built-in value is offered and the question asked again; that offer is in range, so an
// ended input takes it.
int ask_resolution() {
    int r = png.resolution[0];
    for (;;) {
        if (png.ask_resolution) {
            std::printf("\nEnter resolution in pixels per inch          (default %d): ", r);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) scan_int(answer, r);
        }
        if (r >= resolution_min && r <= resolution_max) return r;
        std::printf("resolution outside valid range %d to %d\n", resolution_min, resolution_max);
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

// The surface, white, scaled to device units, with round caps and joins and the label font.
// Hinting is off so that glyphs keep their outlines' shapes and advances at every resolution.
void create_surface(int width_pixels, int height_pixels, int resolution) {
    png.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_pixels, height_pixels);
    png.cr = cairo_create(png.surface);
    if (cairo_status(png.cr) != CAIRO_STATUS_SUCCESS) {
        std::printf("can't allocate buffer\n");
        std::exit(1);
    }
    cairo_set_source_rgb(png.cr, 1.0, 1.0, 1.0);
    cairo_paint(png.cr);
    double scale = resolution / static_cast<double>(svg_units_per_inch);
    cairo_scale(png.cr, scale, scale);
    cairo_set_line_cap(png.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(png.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_select_font_face(png.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(png.cr, font_size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(png.cr, options);
    cairo_font_options_destroy(options);
}

cairo_status_t write_to_output(void*, const unsigned char* data, unsigned int length) {
    if (std::fwrite(data, 1, length, png.out) != length) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    read_configuration();

    std::optional<std::string> configured;
    if (!png.file_name[0].empty()) configured = png.file_name[0];
    png.out = select_output(".png", configured, png.ask_file, dev_line_ends::lf);
    png.output_open = true;

    int resolution = ask_resolution();
    double width = 0, height = 0;
    ask_size(width, height, resolution);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(height));
    set_aspect_longer_side();

    create_surface(inches_to_pixels(width, resolution), inches_to_pixels(height, resolution),
                   resolution);
}

void dev_select_color(std::int16_t color) {
    int c = std::clamp<int>(color, 0, palette_color_count - 1);
    if (c == png.color) return;
    end_path();
    png.color = c;
}

namespace {

void png_line_width(std::int16_t w) {
    int a = svg_stroke_width(w);
    if (a == png.line_width) return;
    end_path();
    png.line_width = a;
}

// The dash lengths are those of the PostScript build, 15/1000 inch (4.5 units) per step, each
// lengthened by the line width in force when the style is set; a later width change alone
// keeps them.
void png_line_style(std::int16_t style) {
    int s = svg_line_style_number(style);
    if (s == png.line_style) return;
    end_path();
    png.line_style = s;
    png.dashes = svg_dash_lengths(s, png.line_width);
}

std::int16_t png_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!png.output_open) return x2;
    int ax = x1, ay = y1, bx = x2, by = y2;
    int d1 = std::max(std::abs(png.pen_x - ax), std::abs(png.pen_y - ay));
    int d2 = std::max(std::abs(png.pen_x - bx), std::abs(png.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (png.path_segments >= path_segments_max) end_path();
    if (!png.path_open || !png.pen_known || d1 != 0) {
        end_path();
        cairo_move_to(png.cr, ax, ay);
        png.path_open = true;
    }
    cairo_line_to(png.cr, bx, by);
    ++png.path_segments;
    png.pen_x = bx;
    png.pen_y = by;
    png.pen_known = true;
    return static_cast<std::int16_t>(bx);
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    if (!png.output_open) return;
    int mx = std::clamp<int>(x, 0, device.dev_width - 1);
    int my = std::clamp<int>(y, 0, device.dev_height - 1);
    if (png.pen_known && mx == png.pen_x && my == png.pen_y) return;
    end_path();
    png.pen_x = mx;
    png.pen_y = my;
    png.pen_known = true;
}

namespace {

// The label's reference point is the start of its baseline, as on the PostScript build.
void png_text(const char* s) {
    if (!png.output_open || svg_blank_text(s)) return;
    end_path();
    int x = std::clamp(png.pen_x, 0, device.dev_width - 1);
    int y = std::clamp(png.pen_y, 0, device.dev_height - 1);
    set_source_color(png.color);
    cairo_move_to(png.cr, x, y);
    cairo_show_text(png.cr, label_utf8(s).c_str());
    cairo_new_path(png.cr);
    png.pen_x = pen_unknown;
    png.pen_y = pen_unknown;
    png.pen_known = false;
}

}  // namespace

void dev_end_picture() {
    if (!png.output_open) return;
    end_path();
}

// A picture that cairo could not draw or encode whole (memory) is lost like one that could not be
// written, and ends the run the same way.
void dev_close() {
    if (!png.output_open) return;
    dev_end_picture();
    cairo_surface_flush(png.surface);
    cairo_status_t status = cairo_status(png.cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        status = cairo_surface_write_to_png_stream(png.surface, write_to_output, nullptr);
    }
    cairo_destroy(png.cr);
    cairo_surface_destroy(png.surface);
    png.cr = nullptr;
    png.surface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS && !std::ferror(png.out)) {
        dev_abandon_output(png.out);
        std::fflush(stdout);
        std::fputs("output could not be written completely\n", stderr);
        std::exit(1);
    }
    dev_close_output(png.out);
    png.out = nullptr;
    png.output_open = false;
}

// For the AddressSanitizer build only: fontconfig, which cairo asks for the label font, loses a
// few hundred bytes of its own while it parses its configuration files, once per run. That loss
// is the library's, so the leak checker is told to pass over it; leaks anywhere else are still
// reported. (In this file, which every orbel-png links, rather than in one of its own that the
// linker would leave out of the library.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
// Nothing about the suppression on the error stream, which the tests read.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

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
    .dev_draw_line = png_draw_line,
    .dev_text = png_text,
    .dev_line_style = png_line_style,
    .dev_line_width = png_line_width,
};
