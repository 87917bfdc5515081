// SVG 1.1 document, written to a file.
//
// Device unit: 1/300 inch. The origin is the top left corner of the drawing area with y growing
// downward, as in the device contract, so device points are written unchanged: the document's
// viewBox is the drawing area in device units and its width and height give the same area in
// inches, so that one unit prints as 1/300 inch.
//
// Connected segments drawn with the same colour, width and dash pattern form one path element;
// a path ends when an attribute changes, the pen has to move, or anything else is written. The
// elements of a picture sit in one group that carries the line caps, joins and the font.
#include "drivers/svg/svg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "device/config.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/shared.h"

namespace {

// Inches per device unit: the double just above 1/300, so whole multiples of 1/300 inch come out
// one unit short (8.0 inches give 2399 units), as on the PostScript build.
constexpr double svg_unit = 0.0033333333333333335;
constexpr int svg_units_per_inch = 300;
constexpr double size_max = 48.0;    // inches; 48 inches are 14399 units
constexpr int pen_unknown = -2000;   // pen position after text: no segment starts there
constexpr int points_per_line = 12;  // coordinate pairs per line of a path's data

// Dash patterns of styles 1 to 9 in steps of 15/1000 inch; a row ends at its first 0. Odd
// positions are dashes, even positions gaps.
constexpr unsigned char svg_dash_table[9][8] = {
    {8, 2},
    {3, 2},
    {1, 3},
    {16, 2, 1, 2},
    {16, 2, 1, 2, 1, 2},
    {16, 2, 1, 2, 1, 2, 1, 2},
    {16, 2, 16, 2, 1, 2},
    {16, 2, 16, 2, 1, 2, 1, 2},
    {15, 10},
};

// The driver's one state record. Positions are in device units, y down.
struct SvgState {
    std::FILE* out = nullptr;
    bool output_open = false;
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

    // Configured defaults of the setup dialogue (inches) and their ask flags.
    double size[2] = {8.0, 6.25};  // width, height
    std::string file_name[1];      // empty: none configured
    std::int16_t ask_size = 1, ask_file = 0;
};

SvgState svg;

// --- helpers -----------------------------------------------------------------------------------

// Truncates toward zero after limiting into the range of int.
int truncate_to_int(long double value) {
    if (std::isnan(value)) return 0;
    value = std::clamp(value, static_cast<long double>(INT_MIN), static_cast<long double>(INT_MAX));
    return static_cast<int>(value);
}

// Inches to device units: the quotient by the unit constant is formed with a 64-bit mantissa and
// truncated.
int inches_to_units(double inches) {
    return truncate_to_int(static_cast<long double>(inches) / static_cast<long double>(svg_unit));
}

// Appends the bytes of `text`, read as Latin-1, to `xml` as UTF-8 character data that can stand
// in element content and in a quoted attribute: markup characters become references and the
// control bytes that XML does not allow become blanks.
void append_xml_text(std::string& xml, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        switch (c) {
            case '&':
                xml += "&amp;";
                break;
            case '<':
                xml += "&lt;";
                break;
            case '>':
                xml += "&gt;";
                break;
            case '"':
                xml += "&quot;";
                break;
            case '\'':
                xml += "&apos;";
                break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    xml += ' ';
                } else if (c < 0x80) {
                    xml += static_cast<char>(c);
                } else {
                    xml += static_cast<char>(0xc0 | (c >> 6));
                    xml += static_cast<char>(0x80 | (c & 0x3f));
                }
        }
    }
}

bool is_blank_text(const char* s) {
    for (; *s; ++s) {
        if (!std::strchr(" \t\n\v\f\r", *s)) return false;
    }
    return true;
}

// The title names the data file by the stem that the output name is made from.
std::string svg_title() {
    std::string stem = default_output_name.substr(0, default_output_name.find('.'));
    if (default_output_name.empty()) return "standard input";
    if (stem.empty()) return "ORBEL picture";
    return stem;
}

void end_path() {
    if (!svg.path_open) return;
    std::fputs("\"/>\n", svg.out);
    svg.path_open = false;
}

void begin_group() {
    if (svg.group_open) return;
    // Text is filled by each text element itself; the group's fill only keeps paths hollow.
    std::fputs(
        "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "font-family=\"Helvetica, Arial, sans-serif\" font-weight=\"bold\" "
        "font-size=\"54.3\">\n",
        svg.out);
    svg.group_open = true;
}

void begin_path(int x, int y) {
    begin_group();
    std::fprintf(svg.out, "<path stroke=\"%s\" stroke-width=\"%d\"", palette_color(svg.color).hex,
                 svg.line_width);
    if (!svg.dash_array.empty()) {
        std::fprintf(svg.out, " stroke-dasharray=\"%s\"", svg.dash_array.c_str());
    }
    std::fprintf(svg.out, " d=\"M %d %d", x, y);
    svg.path_open = true;
    svg.path_points = 1;
}

void continue_path(int x, int y) {
    if (svg.path_points % points_per_line == 0) std::fputc('\n', svg.out);
    std::fprintf(svg.out, " L %d %d", x, y);
    ++svg.path_points;
}

void ask_size(double& width, double& height) {
    width = svg.size[0];
    height = svg.size[1];
    ask_plot_size(width, height, svg.ask_size, size_max);
}

void read_configuration() {
    cfg_param table[] = {
        {'s', cfg_real, &svg.ask_size, svg.size, 2},
        {'w', cfg_real, &svg.ask_size, &svg.size[0], 0},
        {'h', cfg_real, &svg.ask_size, &svg.size[1], 0},
        {'f', cfg_string, &svg.ask_file, svg.file_name, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or("VECTOSV.CFG");
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

void write_prologue() {
    int w = device.dev_width, h = device.dev_height;
    std::string title;
    append_xml_text(title, svg_title().c_str());
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n", svg.out);
    std::fprintf(svg.out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.4fin\" "
                 "height=\"%.4fin\" viewBox=\"0 0 %d %d\">\n",
                 static_cast<double>(w) / svg_units_per_inch,
                 static_cast<double>(h) / svg_units_per_inch, w, h);
    std::fprintf(svg.out, "<title>%s</title>\n", title.c_str());
    std::fprintf(svg.out, "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                 w, h);
}

}  // namespace

const char* svg_color(std::int16_t color) {
    return palette_color(color).hex;
}

void svg_reset() {
    if (svg.out) std::fclose(svg.out);
    svg = SvgState{};
    device.dev_width = 2400;
    device.dev_height = 1875;
    device.dev_aspect_x = 1.0;
    device.dev_aspect_y = 0.72;
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    read_configuration();

    std::optional<std::string> configured;
    if (!svg.file_name[0].empty()) configured = svg.file_name[0];
    svg.out = select_output(".svg", configured, svg.ask_file);
    svg.output_open = true;

    double width = 0, height = 0;
    ask_size(width, height);
    device.dev_width = static_cast<std::int16_t>(inches_to_units(width));
    device.dev_height = static_cast<std::int16_t>(inches_to_units(height));
    set_aspect_longer_side();

    write_prologue();
    begin_group();
}

void dev_select_color(std::int16_t color) {
    int c = std::clamp<int>(color, 0, svg_color_count - 1);
    if (c == svg.color) return;
    end_path();
    svg.color = c;
}

namespace {

void svg_line_width(std::int16_t w) {
    int a = std::clamp(3 * std::max<int>(w, 1), 3, 64);
    if (a == svg.line_width) return;
    end_path();
    svg.line_width = a;
}

// The dash lengths are those of the PostScript build, 15/1000 inch (4.5 units) per step, each
// lengthened by the line width in force when the style is set; a later width change alone
// keeps them.
void svg_line_style(std::int16_t style) {
    int s = style <= 0 ? 0 : std::min<int>(style, 9);
    if (s == svg.line_style) return;
    end_path();
    svg.line_style = s;
    svg.dash_array.clear();
    if (s == 0) return;
    for (unsigned char e : svg_dash_table[s - 1]) {
        if (e == 0) break;
        int steps = svg.line_width / 3 + e - 1;
        char number[32];
        std::snprintf(number, sizeof number, "%g", steps * 4.5);
        if (!svg.dash_array.empty()) svg.dash_array += ' ';
        svg.dash_array += number;
    }
}

std::int16_t svg_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!svg.output_open) return x2;
    int ax = x1, ay = y1, bx = x2, by = y2;
    int d1 = std::max(std::abs(svg.pen_x - ax), std::abs(svg.pen_y - ay));
    int d2 = std::max(std::abs(svg.pen_x - bx), std::abs(svg.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (!svg.path_open || !svg.pen_known || d1 != 0) {
        end_path();
        begin_path(ax, ay);
    }
    continue_path(bx, by);
    svg.pen_x = bx;
    svg.pen_y = by;
    svg.pen_known = true;
    return static_cast<std::int16_t>(bx);
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    if (!svg.output_open) return;
    int mx = std::clamp<int>(x, 0, device.dev_width - 1);
    int my = std::clamp<int>(y, 0, device.dev_height - 1);
    if (svg.pen_known && mx == svg.pen_x && my == svg.pen_y) return;
    end_path();
    svg.pen_x = mx;
    svg.pen_y = my;
    svg.pen_known = true;
}

namespace {

// The label's reference point is the start of its baseline, as on the PostScript build.
void svg_text(const char* s) {
    if (!svg.output_open || is_blank_text(s)) return;
    end_path();
    begin_group();
    int x = std::clamp(svg.pen_x, 0, device.dev_width - 1);
    int y = std::clamp(svg.pen_y, 0, device.dev_height - 1);
    std::string label;
    append_xml_text(label, s);
    std::fprintf(svg.out, "<text x=\"%d\" y=\"%d\" fill=\"%s\" xml:space=\"preserve\">%s</text>\n",
                 x, y, palette_color(svg.color).hex, label.c_str());
    svg.pen_x = pen_unknown;
    svg.pen_y = pen_unknown;
    svg.pen_known = false;
}

}  // namespace

void dev_end_picture() {
    if (!svg.output_open) return;
    end_path();
    if (svg.group_open) std::fputs("</g>\n", svg.out);
    svg.group_open = false;
}

void dev_close() {
    if (!svg.output_open) return;
    dev_end_picture();
    std::fputs("</svg>\n", svg.out);
    dev_close_output(svg.out);
    svg.out = nullptr;
    svg.output_open = false;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "SVG",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = svg_draw_line,
    .dev_text = svg_text,
    .dev_line_style = svg_line_style,
    .dev_line_width = svg_line_width,
};
