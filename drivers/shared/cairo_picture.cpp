#include "drivers/shared/cairo_picture.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/output.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/svg_document.h"

namespace {

constexpr int pen_unknown = -2000;  // pen position after text: no segment starts there
constexpr int path_segments_max = 1000;
// Pieces that do not join (the strokes of markers) are stroked 64 at a time: one stroke per
// piece costs the most, and a path of many scattered pieces makes the rasteriser's work grow
// with the area they spread over.
constexpr int path_pieces_max = 64;
// The PostScript build's label font is 181/1000 inch high: 54.3 device units.
constexpr double font_size = 54.3;
// Helvetica first, through fontconfig's alias, then fonts with its metrics by name.
constexpr const char* font_families = "Helvetica,Nimbus Sans,Liberation Sans,Arial,sans-serif";

// The renderer's one state record. Positions are in device units, y down.
struct CairoPicture {
    cairo_t* cr = nullptr;          // lent by the device from cpic_begin to cpic_finish
    PangoLayout* layout = nullptr;  // made for `cr`; released by cpic_finish
    bool picture_open = false;
    int width = 1, height = 1;  // drawing area, device units
    bool path_open = false;
    int path_segments = 0;  // segments in the open path
    int path_pieces = 0;    // pieces (runs of connected segments) in the open path
    int pen_x = 0, pen_y = 0;
    bool pen_known = false;  // false before the first segment or move and after text

    // Attributes in force; a path is stroked with them.
    int color = 0;
    int line_style = 0;          // 0 solid, else 1..9
    int line_width = 3;          // device units
    std::vector<double> dashes;  // device units; empty when solid
};

CairoPicture cpic;

// Whether a label with a character that no font of the machine draws has been told: once per run,
// across pictures and devices, so it lives outside the record that cpic_finish resets.
bool missing_glyph_told = false;

void set_source_color(int color) {
    const PaletteColor& c = palette_color(static_cast<std::int16_t>(color));
    cairo_set_source_rgb(cpic.cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void end_path() {
    if (!cpic.path_open) return;
    set_source_color(cpic.color);
    cairo_set_line_width(cpic.cr, cpic.line_width);
    cairo_set_dash(cpic.cr, cpic.dashes.data(), static_cast<int>(cpic.dashes.size()), 0.0);
    // Round caps would lengthen every dash by a width and close the gaps of wide lines.
    cairo_set_line_cap(cpic.cr, cpic.dashes.empty() ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cpic.cr);
    cpic.path_open = false;
    cpic.path_segments = 0;
    cpic.path_pieces = 0;
}

// GLib ends the program on a resource it cannot have (a thread for the font map, a block of
// memory), with SIGTRAP or abort: such an error of GLib's ends the run as every allocation
// failure does ("can't allocate buffer", status 1), with the outputs cleaned up. Every other
// message is written as GLib writes it.
GLogWriterOutput write_glib_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer data) {
    if ((level & G_LOG_LEVEL_ERROR) != 0) {
        for (gsize i = 0; i < count; ++i) {
            if (std::strcmp(fields[i].key, "MESSAGE") != 0 || fields[i].length != -1) continue;
            const char* message = static_cast<const char*>(fields[i].value);
            if (std::strstr(message, "thread") || std::strstr(message, "alloc"))
                dev_fail_allocation();
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void cpic_prepare_fonts() {
    // The writer can be set once only, and before GLib writes anything.
    static const bool writer_set = [] {
        g_log_set_writer_func(write_glib_log, nullptr, nullptr);
        return true;
    }();
    (void)writer_set;
    pango_cairo_font_map_get_default();
}

namespace {

// The layout of the labels, made once for the context: the font, and no hinting nor rounding of
// positions, so that glyphs keep their outlines' shapes and advances at every scale.
PangoLayout* make_layout(cairo_t* cr) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    PangoFontDescription* font = pango_font_description_from_string(font_families);
    pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_font_description_set_style(font, PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(font, font_size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

// The label as UTF-8 for Pango: control characters, which no font draws, become blanks.
std::string label_utf8(const char* s) {
    std::string text;
    for (char32_t c : label_code_points(s))
        append_utf8(text, c < 0x20 || (c >= 0x7f && c < 0xa0) ? U' ' : c);
    return text;
}

}  // namespace

void cpic_load_fonts(double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
        cairo_scale(cr, scale, scale);
        PangoLayout* layout = make_layout(cr);
        pango_layout_set_text(layout, "x", 1);
        PangoRectangle ink;
        pango_layout_get_pixel_extents(layout, &ink, nullptr);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void cpic_begin(cairo_t* cr, int width, int height, double scale, picture_background background) {
    if (cpic.picture_open) cpic_end_picture();
    if (cpic.cr != cr) {
        if (cpic.layout) g_object_unref(cpic.layout);
        cpic.layout = nullptr;
        cpic.cr = cr;
    }
    cpic.picture_open = true;
    cpic.width = std::max(width, 1);
    cpic.height = std::max(height, 1);
    cpic.path_open = false;
    cpic.path_segments = 0;
    cpic.path_pieces = 0;
    cpic.pen_x = 0;
    cpic.pen_y = 0;
    cpic.pen_known = false;

    // The background covers the whole surface (its clip), also the part of a pixel that the
    // drawing area's last unit leaves.
    cairo_save(cr);
    if (background == picture_background::white) {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
    } else if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
        // An image surface drawn on before keeps its pixels otherwise.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_scale(cr, scale, scale);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (!cpic.layout) cpic.layout = make_layout(cr);
    // The layout follows the context's matrix, which cpic_begin has just set.
    pango_cairo_update_layout(cr, cpic.layout);
}

void cpic_select_color(std::int16_t color) {
    int c = std::clamp<int>(color, 0, palette_color_count - 1);
    if (c == cpic.color) return;
    end_path();
    cpic.color = c;
}

void cpic_line_width(std::int16_t w) {
    int a = svg_stroke_width(w);
    if (a == cpic.line_width) return;
    end_path();
    cpic.line_width = a;
}

// The dash lengths are those of the PostScript build, 15/1000 inch (4.5 units) per step, each
// lengthened by the line width in force when the style is set; a later width change alone keeps
// them, as on the PostScript build.
void cpic_line_style(std::int16_t style) {
    int s = svg_line_style_number(style);
    if (s == cpic.line_style) return;
    end_path();
    cpic.line_style = s;
    cpic.dashes = svg_dash_lengths(s, cpic.line_width);
}

std::int16_t cpic_draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!cpic.picture_open) return x2;
    int ax = x1, ay = y1, bx = x2, by = y2;
    int d1 = std::max(std::abs(cpic.pen_x - ax), std::abs(cpic.pen_y - ay));
    int d2 = std::max(std::abs(cpic.pen_x - bx), std::abs(cpic.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (cpic.path_segments >= path_segments_max) end_path();
    // A segment that does not start at the pen (the next stroke of a marker, a line after a
    // hidden part) starts a new piece of the same path: stroked together, pieces with the same
    // attributes cost one stroke, not one each. The dash pattern starts again at every piece,
    // as on a path of its own.
    if (!cpic.path_open || !cpic.pen_known || d1 != 0) {
        if (cpic.path_pieces >= path_pieces_max) end_path();
        cairo_move_to(cpic.cr, ax, ay);
        cpic.path_open = true;
        ++cpic.path_pieces;
    }
    cairo_line_to(cpic.cr, bx, by);
    ++cpic.path_segments;
    cpic.pen_x = bx;
    cpic.pen_y = by;
    cpic.pen_known = true;
    return static_cast<std::int16_t>(bx);
}

void cpic_move(int x, int y) {
    if (!cpic.picture_open) return;
    int mx = std::clamp(x, 0, cpic.width - 1);
    int my = std::clamp(y, 0, cpic.height - 1);
    if (cpic.pen_known && mx == cpic.pen_x && my == cpic.pen_y) return;
    end_path();
    cpic.pen_x = mx;
    cpic.pen_y = my;
    cpic.pen_known = true;
}

// The label's reference point is the start of its baseline, as on the PostScript build; a layout
// line is shown with its baseline at the current point.
void cpic_text(const char* s) {
    if (!cpic.picture_open || s == nullptr || svg_blank_text(s)) return;
    end_path();
    int x = std::clamp(cpic.pen_x, 0, cpic.width - 1);
    int y = std::clamp(cpic.pen_y, 0, cpic.height - 1);
    std::string text = label_utf8(s);
    pango_layout_set_text(cpic.layout, text.data(), static_cast<int>(text.size()));
    if (!missing_glyph_told && pango_layout_get_unknown_glyphs_count(cpic.layout) > 0) {
        // A box or hex digits would stand in the picture without a word otherwise.
        std::fflush(stdout);
        std::fprintf(stderr, "no installed font draws every character of the label \"%s\"\n",
                     text.c_str());
        missing_glyph_told = true;
    }
    set_source_color(cpic.color);
    cairo_move_to(cpic.cr, x, y);
    PangoLayoutLine* line = pango_layout_get_line_readonly(cpic.layout, 0);
    if (line) pango_cairo_show_layout_line(cpic.cr, line);
    cairo_new_path(cpic.cr);
    cpic.pen_x = pen_unknown;
    cpic.pen_y = pen_unknown;
    cpic.pen_known = false;
}

void cpic_end_picture() {
    if (!cpic.picture_open) return;
    end_path();
    cairo_restore(cpic.cr);
    cpic.picture_open = false;
}

cairo_status_t cpic_status() {
    return cpic.cr ? cairo_status(cpic.cr) : CAIRO_STATUS_SUCCESS;
}

void cpic_finish() {
    if (cpic.picture_open) cpic_end_picture();
    if (cpic.layout) g_object_unref(cpic.layout);
    cpic = CairoPicture{};
}

// For the AddressSanitizer build only: fontconfig, which Pango asks for the label font, loses a
// few hundred bytes of its own while it parses its configuration files, once per run, and cairo
// (1.16) loses 768 bytes when it embeds a subset of a composite (CJK) font in a PDF document, as
// a program of a dozen lines that draws one such label shows. Those losses are the libraries', so
// the leak checker is told to pass over them; leaks anywhere else are still reported. (In this
// file, which every device that draws with the renderer links, rather than in one of its own that
// the linker would leave out of the library.)
#if defined(__SANITIZE_ADDRESS__)
#define ORBEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang, the fuzz build
#define ORBEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ORBEL_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
// Nothing about the suppression on the error stream, which the tests read.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
