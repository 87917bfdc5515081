// PDF 1.4 document, written to a file: one page per picture.
//
// Device unit: 1/300 inch. The origin is the top left corner of the drawing area with y growing
// downward, as in the device contract. Each page is the plot area itself (its MediaBox is the
// plot size in points, 1/72 inch, with nothing around it), and its content stream draws in
// device units under one transformation, "0.24 0 0 -0.24 0 H cm": 72/300 points per unit, y
// turned upward from the page's top edge H. Labels are turned back upright by their own text
// matrix.
//
// Connected segments drawn with the same colour, width and dash pattern form one path that is
// stroked once ("m", "l"..., "S"); a path ends when an attribute changes, the pen has to move,
// or a label is written. Attributes are written when a path or label needs them, so changes
// that nothing is drawn with cost nothing.
//
// A page's content is collected in memory and written as one stream when the page ends, so
// that its length is known; every object's byte offset is counted as it is written, and the
// cross-reference table at the end gives them exactly. Nothing in the file depends on the time
// or the machine: the same input gives the same bytes.
#include "drivers/pdf/pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/config.h"
#include "device/device.h"
#include "device/output.h"
#include "drivers/shared/label_text.h"
#include "drivers/shared/palette.h"
#include "drivers/shared/shared.h"
#include "drivers/shared/svg_document.h"

namespace {

// The device unit and its conversion from inches are those of the SVG devices
// (drivers/shared/svg_document.h): 8.0 inches give 2399 units, as on the PostScript build.
constexpr double points_per_unit = 72.0 / svg_units_per_inch;
constexpr double size_max = 48.0;   // inches; 48 inches are 14399 units
constexpr int pen_unknown = -2000;  // pen position after text: no segment starts there
// Helvetica-Bold at the PostScript build's size, 181/1000 inch, in device units.
constexpr const char* font_size = "54.3";

// The fixed objects; each page adds two more (its page object and its content stream).
constexpr int catalog_object = 1;
constexpr int pages_object = 2;
constexpr int font_object = 3;
constexpr int info_object = 4;
constexpr int first_page_object = 5;

// The characters of WinAnsiEncoding at codes 128 to 159, where it differs from Latin-1; 0 marks
// an unused code.
constexpr char32_t win_ansi_high[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,  // 128..135
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,       // 136..143
    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,  // 144..151
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178,  // 152..159
};

// The graphics state as the open page's content has set it, to write only what changes.
struct PageState {
    int line_width = 1;      // the PDF default, in device units under the page's cm
    std::string dash_array;  // empty: solid
    int stroke_color = 0;    // palette number; black is the PDF default
    int fill_color = 0;
};

// The driver's one state record. Positions are in device units, y down.
struct PdfState {
    std::FILE* out = nullptr;
    bool output_open = false;
    long offset = 0;                   // bytes written to the file so far
    std::vector<long> object_offsets;  // by object number; 0 for object 0 and unwritten ones
    int pages_written = 0;

    std::string content;  // the open page's content stream
    bool page_drawn = false;
    bool path_open = false;
    PageState page;
    int pen_x = 0, pen_y = 0;
    bool pen_known = false;  // false before the first segment or move and after text

    // Attributes in force; a path or label takes them when it starts.
    int color = 0;
    int line_style = 0;      // 0 solid, else 1..9
    int line_width = 3;      // device units
    std::string dash_array;  // dash lengths in device units; empty when solid

    // The page size in inches, as accepted by the size question.
    double page_width = 8.0, page_height = 6.25;

    // Configured defaults of the setup dialogue (inches) and their ask flags.
    double size[2] = {8.0, 6.25};  // width, height
    std::string file_name[1];      // empty: none configured
    std::int16_t ask_size = 1, ask_file = 0;
};

PdfState pdf;

// --- helpers -----------------------------------------------------------------------------------

// A PDF number: at most four decimals, no trailing zeros, no exponent.
std::string pdf_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

// Appends formatted text to the open page's content. Every format used is short.
[[gnu::format(printf, 1, 2)]] void content_printf(const char* format, ...) {
    char text[256];
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) pdf.content.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), 255));
}

// Writes bytes to the file, counting them for the cross-reference table.
void file_put(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), pdf.out);
    pdf.offset += static_cast<long>(bytes.size());
}

void begin_object(int number) {
    if (pdf.object_offsets.size() <= static_cast<std::size_t>(number)) {
        pdf.object_offsets.resize(static_cast<std::size_t>(number) + 1, 0);
    }
    pdf.object_offsets[static_cast<std::size_t>(number)] = pdf.offset;
    file_put(std::to_string(number) + " 0 obj\n");
}

// One whole object whose body is a single line.
void write_object(int number, const std::string& body) {
    begin_object(number);
    file_put(body + "\nendobj\n");
}

// Appends bytes 1 to 255 as the body of a PDF literal string: the delimiters and the backslash
// escaped, and everything outside printable ASCII as an octal escape, so that no byte of a label
// can end the string or reach the content stream as anything but text.
void append_string_body(std::string& out, std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// A text string of the information dictionary: a literal when every character is printable
// ASCII, otherwise UTF-16BE with its byte order mark, as a hexadecimal string.
std::string pdf_text_string(const std::string& bytes) {
    std::u32string chars = label_code_points(bytes);
    bool ascii =
        std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x20 && c <= 0x7e; });
    if (ascii) {
        std::string literal = "(";
        append_string_body(literal, bytes);
        return literal + ")";
    }
    std::string hex = "<FEFF";
    auto unit = [&](unsigned value) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04X", value & 0xffff);
        hex += digits;
    };
    for (char32_t c : chars) {
        if (c >= 0x10000) {
            unit(0xd800 + ((c - 0x10000) >> 10));
            unit(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            unit(c);
        }
    }
    return hex + ">";
}

// "r g b" of palette colour `color`, each channel from 0 to 1.
std::string color_operands(int color) {
    const PaletteColor& p = palette_color(static_cast<std::int16_t>(color));
    return pdf_number(p.red / 255.0) + " " + pdf_number(p.green / 255.0) + " " +
           pdf_number(p.blue / 255.0);
}

void begin_page() {
    // 1. save the state the page starts with 2. round caps and joins 3. device units, y down
    pdf.content = "q\n1 J 1 j\n";
    content_printf("%s 0 0 -%s 0 %s cm\n", pdf_number(points_per_unit).c_str(),
                   pdf_number(points_per_unit).c_str(), pdf_number(pdf.page_height * 72).c_str());
    pdf.page = PageState{};
    pdf.page_drawn = false;
    pdf.path_open = false;
    pdf.pen_x = 0;
    pdf.pen_y = 0;
    pdf.pen_known = false;
}

void end_path() {
    if (!pdf.path_open) return;
    pdf.content += "S\n";
    pdf.path_open = false;
}

void begin_path(int x, int y) {
    if (pdf.page.line_width != pdf.line_width) {
        content_printf("%d w\n", pdf.line_width);
        pdf.page.line_width = pdf.line_width;
    }
    if (pdf.page.dash_array != pdf.dash_array) {
        content_printf("[%s] 0 d\n", pdf.dash_array.c_str());
        pdf.page.dash_array = pdf.dash_array;
    }
    if (pdf.page.stroke_color != pdf.color) {
        content_printf("%s RG\n", color_operands(pdf.color).c_str());
        pdf.page.stroke_color = pdf.color;
    }
    content_printf("%d %d m\n", x, y);
    pdf.path_open = true;
    pdf.page_drawn = true;
}

// Writes the open page's content stream and its page object, and opens the next page.
void write_page() {
    end_path();
    pdf.content += "Q\n";
    int page_object = first_page_object + 2 * pdf.pages_written;
    int content_object = page_object + 1;
    begin_object(content_object);
    file_put("<< /Length " + std::to_string(pdf.content.size()) + " >>\nstream\n");
    file_put(pdf.content);
    file_put("\nendstream\nendobj\n");
    write_object(page_object,
                 "<< /Type /Page /Parent " + std::to_string(pages_object) + " 0 R /MediaBox [0 0 " +
                     pdf_number(pdf.page_width * 72) + " " + pdf_number(pdf.page_height * 72) +
                     "] /Resources << /Font << /F1 " + std::to_string(font_object) +
                     " 0 R >> >> /Contents " + std::to_string(content_object) + " 0 R >>");
    ++pdf.pages_written;
    begin_page();
}

void ask_size(double& width, double& height) {
    width = pdf.size[0];
    height = pdf.size[1];
    ask_plot_size(width, height, pdf.ask_size, size_max);
}

void read_configuration() {
    cfg_param table[] = {
        {'s', cfg_real, &pdf.ask_size, pdf.size, 2},
        {'w', cfg_real, &pdf.ask_size, &pdf.size[0], 0},
        {'h', cfg_real, &pdf.ask_size, &pdf.size[1], 0},
        {'f', cfg_string, &pdf.ask_file, pdf.file_name, 1},
        {0, 0, nullptr, nullptr, 0},
    };
    std::string name = device.dev_config_file.value_or("VECTOPD.CFG");
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80);
}

// The header, a comment of bytes above 127 that marks the file as binary for tools that would
// otherwise change its line ends (and so its offsets), the font and the information dictionary.
void write_prologue() {
    file_put("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    write_object(font_object,
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                 "/Encoding /WinAnsiEncoding >>");
    write_object(info_object,
                 "<< /Title " + pdf_text_string(svg_title()) + " /Producer (ORBEL) >>");
}

// The page tree, the catalog, the cross-reference table and the trailer.
void write_epilogue() {
    std::string kids;
    for (int k = 0; k < pdf.pages_written; ++k) {
        if (k) kids += ' ';
        kids += std::to_string(first_page_object + 2 * k) + " 0 R";
    }
    write_object(pages_object, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                   std::to_string(pdf.pages_written) + " >>");
    write_object(catalog_object,
                 "<< /Type /Catalog /Pages " + std::to_string(pages_object) + " 0 R >>");
    long xref = pdf.offset;
    std::size_t count = pdf.object_offsets.size();
    file_put("xref\n0 " + std::to_string(count) + "\n");
    // Each entry is exactly 20 bytes, its line end a blank and a line feed.
    file_put("0000000000 65535 f \n");
    for (std::size_t n = 1; n < count; ++n) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", pdf.object_offsets[n]);
        file_put(entry);
    }
    file_put("trailer\n<< /Size " + std::to_string(count) + " /Root " +
             std::to_string(catalog_object) + " 0 R /Info " + std::to_string(info_object) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace

int pdf_win_ansi_code(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<int>(c);
    if (c == 0) return -1;
    for (int i = 0; i < 32; ++i) {
        if (win_ansi_high[i] == c) return 0x80 + i;
    }
    return -1;
}

void pdf_reset() {
    if (pdf.out) dev_abandon_output(pdf.out);
    pdf = PdfState{};
    device.dev_width = 2400;
    device.dev_height = 1875;
    device.dev_aspect_x = 1.0;
    device.dev_aspect_y = 0.72;
}

// --- contract operations -----------------------------------------------------------------------

void dev_open(std::int16_t) {
    read_configuration();

    std::optional<std::string> configured;
    if (!pdf.file_name[0].empty()) configured = pdf.file_name[0];
    pdf.out = select_output(".pdf", configured, pdf.ask_file, dev_line_ends::lf);
    pdf.output_open = true;

    ask_size(pdf.page_width, pdf.page_height);
    device.dev_width = static_cast<std::int16_t>(svg_inches_to_units(pdf.page_width));
    device.dev_height = static_cast<std::int16_t>(svg_inches_to_units(pdf.page_height));
    set_aspect_longer_side();

    write_prologue();
    begin_page();
}

void dev_select_color(std::int16_t color) {
    int c = std::clamp<int>(color, 0, palette_color_count - 1);
    if (c == pdf.color) return;
    end_path();
    pdf.color = c;
}

namespace {

void pdf_line_width(std::int16_t w) {
    int a = svg_stroke_width(w);
    if (a == pdf.line_width) return;
    end_path();
    pdf.line_width = a;
}

// The dash lengths are those of the PostScript build, 15/1000 inch (4.5 units) per step, each
// lengthened by the line width in force when the style is set; a later width change alone
// keeps them.
void pdf_line_style(std::int16_t style) {
    int s = svg_line_style_number(style);
    if (s == pdf.line_style) return;
    end_path();
    pdf.line_style = s;
    pdf.dash_array.clear();
    for (double length : svg_dash_lengths(s, pdf.line_width)) {
        if (!pdf.dash_array.empty()) pdf.dash_array += ' ';
        pdf.dash_array += pdf_number(length);
    }
}

std::int16_t pdf_draw_line(dev_coord x1, dev_coord y1, dev_coord x2, dev_coord y2) {
    if (!pdf.output_open) return x2;
    int ax = x1, ay = y1, bx = x2, by = y2;
    int d1 = std::max(std::abs(pdf.pen_x - ax), std::abs(pdf.pen_y - ay));
    int d2 = std::max(std::abs(pdf.pen_x - bx), std::abs(pdf.pen_y - by));
    if (d2 < d1) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(d1, d2);
    }
    if (!pdf.path_open || !pdf.pen_known || d1 != 0) {
        end_path();
        begin_path(ax, ay);
    }
    content_printf("%d %d l\n", bx, by);
    pdf.pen_x = bx;
    pdf.pen_y = by;
    pdf.pen_known = true;
    return static_cast<std::int16_t>(bx);
}

}  // namespace

void dev_move(dev_coord x, dev_coord y) {
    if (!pdf.output_open) return;
    int mx = std::clamp<int>(x, 0, device.dev_width - 1);
    int my = std::clamp<int>(y, 0, device.dev_height - 1);
    if (pdf.pen_known && mx == pdf.pen_x && my == pdf.pen_y) return;
    end_path();
    pdf.pen_x = mx;
    pdf.pen_y = my;
    pdf.pen_known = true;
}

namespace {

// The label's reference point is the start of its baseline, as on the PostScript build. Its
// characters are read as UTF-8 or else Latin-1 and written in WinAnsiEncoding; white space
// becomes a blank and a character the encoding lacks a question mark.
void pdf_text(const char* s) {
    if (!pdf.output_open || svg_blank_text(s)) return;
    end_path();
    int x = std::clamp(pdf.pen_x, 0, device.dev_width - 1);
    int y = std::clamp(pdf.pen_y, 0, device.dev_height - 1);
    std::string bytes;
    for (char32_t c : label_code_points(s)) {
        bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        int code = space ? ' ' : pdf_win_ansi_code(c);
        bytes += static_cast<char>(code < 0 ? '?' : code);
    }
    if (pdf.page.fill_color != pdf.color) {
        content_printf("%s rg\n", color_operands(pdf.color).c_str());
        pdf.page.fill_color = pdf.color;
    }
    // 1. a text object 2. the font at its size 3. upright at (x, y) despite the page's turned y
    // 4. the string shown
    content_printf("BT /F1 %s Tf 1 0 0 -1 %d %d Tm (", font_size, x, y);
    append_string_body(pdf.content, bytes);
    pdf.content += ") Tj ET\n";
    pdf.page_drawn = true;
    pdf.pen_x = pen_unknown;
    pdf.pen_y = pen_unknown;
    pdf.pen_known = false;
}

}  // namespace

// A picture with nothing drawn since the last page makes no page of its own.
void dev_end_picture() {
    if (!pdf.output_open || !pdf.page_drawn) return;
    write_page();
}

// A document without any drawing still gets its one (empty) page: a PDF file has at least one.
void dev_close() {
    if (!pdf.output_open) return;
    if (pdf.page_drawn || pdf.pages_written == 0) write_page();
    write_epilogue();
    dev_close_output(pdf.out);
    pdf.out = nullptr;
    pdf.output_open = false;
}

// --- device description ------------------------------------------------------------------------

DeviceDescription device = {
    .dev_name = "PDF",
    .dev_version = "1.00",
    .dev_config_file = std::nullopt,
    .dev_single_picture = 1,
    .dev_width = 2400,
    .dev_height = 1875,
    .dev_aspect_x = 1.0,
    .dev_aspect_y = 0.72,
    .dev_pen_width = 3,
    .dev_draw_line = pdf_draw_line,
    .dev_text = pdf_text,
    .dev_line_style = pdf_line_style,
    .dev_line_width = pdf_line_width,
};
