#include "drivers/shared/svg_document.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "drivers/shared/dash_patterns.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/output_batch.h"
#include "drivers/shared/palette.h"

namespace {

constexpr int pen_unknown = -2000;   // pen position after text: no segment starts there
constexpr int points_per_line = 12;  // coordinate pairs per line of a path's data

// The writer's one state record. Positions are in device units, y down.
struct SvgDocWriter {
    std::FILE* out = nullptr;   // lent by the device; null while no document is open
    int width = 1, height = 1;  // drawing area, device units
    bool group_open = false;
    bool path_open = false;
    int path_points = 0;  // coordinate pairs written in the open path
    int pen_x = 0, pen_y = 0;
    bool pen_known = false;  // false before the first segment or move and after text

    // Attributes in force; a path element takes them when it starts.
    int color = 0;
    int line_style = 0;      // 0 solid, else 1..9
    int line_width = 3;      // device units
    std::string dash_array;  // stroke-dasharray in device units; empty when solid

    // The elements not yet handed to `out`; flushed at the end of each picture.
    OutputBatch batch;
};

SvgDocWriter svgw;

template <std::size_t N>
void put(const char (&text)[N]) {
    batch_put(svgw.batch, text, N - 1);
}

void put_number(int value) {
    char* p = batch_room(svgw.batch, 20);
    batch_commit(svgw.batch, batch_digits(p, value));
}

// " X Y" in device units.
void put_pair(int x, int y) {
    char* p = batch_room(svgw.batch, 2 * 20 + 2);
    *p++ = ' ';
    p = batch_digits(p, x);
    *p++ = ' ';
    batch_commit(svgw.batch, batch_digits(p, y));
}

void end_path() {
    if (!svgw.path_open) return;
    put("\"/>\n");
    svgw.path_open = false;
}

void begin_group() {
    if (svgw.group_open) return;
    // Text is filled by each text element itself; the group's fill only keeps paths hollow.
    put("<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "font-family=\"Helvetica, Arial, sans-serif\" font-weight=\"bold\" "
        "font-size=\"54.3\">\n");
    svgw.group_open = true;
}

void begin_path(int x, int y) {
    begin_group();
    put("<path stroke=\"");
    batch_put(svgw.batch, palette_color(svgw.color).hex);
    put("\" stroke-width=\"");
    put_number(svgw.line_width);
    put("\"");
    if (!svgw.dash_array.empty()) {
        // Butt caps: the group's round caps would lengthen every dash by a width and close the
        // gaps of wide lines.
        put(" stroke-linecap=\"butt\" stroke-dasharray=\"");
        batch_put(svgw.batch, svgw.dash_array.data(), svgw.dash_array.size());
        put("\"");
    }
    put(" d=\"M");
    put_pair(x, y);
    svgw.path_open = true;
    svgw.path_points = 1;
}

void continue_path(int x, int y) {
    if (svgw.path_points % points_per_line == 0) put("\n");
    put(" L");
    put_pair(x, y);
    ++svgw.path_points;
}

}  // namespace

int svg_stroke_width(std::int16_t width) {
    return std::clamp(3 * std::max<int>(width, 1), 3, 64);
}

int svg_line_style_number(std::int16_t style) {
    return style <= 0 ? 0 : std::min<int>(style, dash_style_count);
}

std::vector<double> svg_dash_lengths(int style, int stroke_width) {
    std::vector<double> lengths;
    for (int steps : dash_pattern_steps(style, stroke_width))
        lengths.push_back(steps * 4.5);
    return lengths;
}

bool svg_blank_text(const char* text) {
    for (; *text; ++text) {
        if (!std::strchr(" \t\n\v\f\r", *text)) return false;
    }
    return true;
}

int svg_inches_to_units(double inches) {
    long double value = static_cast<long double>(inches) / static_cast<long double>(svg_unit);
    if (std::isnan(value)) return 0;
    value = std::clamp(value, static_cast<long double>(INT_MIN), static_cast<long double>(INT_MAX));
    return static_cast<int>(value);
}

std::string svg_title() {
    std::string stem = default_output_name.substr(0, default_output_name.find('.'));
    if (default_output_name.empty()) return "standard input";
    if (stem.empty()) return "ORBEL picture";
    return stem;
}

void svg_append_xml_text(std::string& xml, const char* text) {
    for (char32_t c : label_code_points(text)) {
        switch (c) {
            case U'&':
                xml += "&amp;";
                break;
            case U'<':
                xml += "&lt;";
                break;
            case U'>':
                xml += "&gt;";
                break;
            case U'"':
                xml += "&quot;";
                break;
            case U'\'':
                xml += "&apos;";
                break;
            default:
                // XML has no place for the other C0 controls nor for U+FFFE and U+FFFF.
                if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xfffe ||
                    c == 0xffff) {
                    xml += ' ';
                } else {
                    append_utf8(xml, c);
                }
        }
    }
}

void svg_doc_begin(std::FILE* out, int width, int height, const std::string& title,
                   picture_background background) {
    svgw.out = out;
    svgw.batch.out = out;
    svgw.batch.used = 0;
    svgw.width = std::max(width, 1);
    svgw.height = std::max(height, 1);
    svgw.group_open = false;
    svgw.path_open = false;
    svgw.pen_x = 0;
    svgw.pen_y = 0;
    svgw.pen_known = false;
    std::string xml_title;
    svg_append_xml_text(xml_title, title.c_str());
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n", out);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.4fin\" "
                 "height=\"%.4fin\" viewBox=\"0 0 %d %d\">\n",
                 static_cast<double>(width) / svg_units_per_inch,
                 static_cast<double>(height) / svg_units_per_inch, width, height);
    std::fprintf(out, "<title>%s</title>\n", xml_title.c_str());
    if (background == picture_background::white) {
        std::fprintf(out, "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                     width, height);
    }
    begin_group();
}

void svg_doc_select_color(std::int16_t color) {
    int c = std::clamp<int>(color, 0, palette_color_count - 1);
    if (c == svgw.color) return;
    if (svgw.out) end_path();
    svgw.color = c;
}

void svg_doc_line_width(std::int16_t w) {
    int a = svg_stroke_width(w);
    if (a == svgw.line_width) return;
    if (svgw.out) end_path();
    svgw.line_width = a;
}

// The dash lengths are those of the PostScript build, each lengthened by the line width in force
// when the style is set; a later width change alone keeps them, as on the PostScript build.
void svg_doc_line_style(std::int16_t style) {
    int s = svg_line_style_number(style);
    if (s == svgw.line_style) return;
    if (svgw.out) end_path();
    svgw.line_style = s;
    svgw.dash_array.clear();
    for (double length : svg_dash_lengths(s, svgw.line_width)) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", length);
        if (!svgw.dash_array.empty()) svgw.dash_array += ' ';
        svgw.dash_array += number;
    }
}

std::int16_t svg_doc_draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!svgw.out) return x2;
    int ax = x1, ay = y1, bx = x2, by = y2;
    int d1 = std::max(std::abs(svgw.pen_x - ax), std::abs(svgw.pen_y - ay));
    int d2 = std::max(std::abs(svgw.pen_x - bx), std::abs(svgw.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (!svgw.path_open || !svgw.pen_known || d1 != 0) {
        end_path();
        begin_path(ax, ay);
    }
    continue_path(bx, by);
    svgw.pen_x = bx;
    svgw.pen_y = by;
    svgw.pen_known = true;
    return static_cast<std::int16_t>(bx);
}

void svg_doc_move(int x, int y) {
    if (!svgw.out) return;
    int mx = std::clamp(x, 0, svgw.width - 1);
    int my = std::clamp(y, 0, svgw.height - 1);
    if (svgw.pen_known && mx == svgw.pen_x && my == svgw.pen_y) return;
    end_path();
    svgw.pen_x = mx;
    svgw.pen_y = my;
    svgw.pen_known = true;
}

// The label's reference point is the start of its baseline, as on the PostScript build.
void svg_doc_text(const char* s) {
    if (!svgw.out || s == nullptr || svg_blank_text(s)) return;
    end_path();
    begin_group();
    int x = std::clamp(svgw.pen_x, 0, svgw.width - 1);
    int y = std::clamp(svgw.pen_y, 0, svgw.height - 1);
    std::string label;
    svg_append_xml_text(label, s);
    put("<text x=\"");
    put_number(x);
    put("\" y=\"");
    put_number(y);
    put("\" fill=\"");
    batch_put(svgw.batch, palette_color(svgw.color).hex);
    put("\" xml:space=\"preserve\">");
    batch_put(svgw.batch, label.data(), label.size());
    put("</text>\n");
    svgw.pen_x = pen_unknown;
    svgw.pen_y = pen_unknown;
    svgw.pen_known = false;
}

void svg_doc_end_picture() {
    if (!svgw.out) return;
    end_path();
    if (svgw.group_open) put("</g>\n");
    svgw.group_open = false;
    batch_flush(svgw.batch);
}

void svg_doc_end() {
    if (!svgw.out) return;
    svg_doc_end_picture();
    std::fputs("</svg>\n", svgw.out);
    svgw.out = nullptr;
}

void svg_doc_reset() {
    svgw = SvgDocWriter{};
}
